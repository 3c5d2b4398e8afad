/*
 * Reads a 64-bit ELF file into a string and answers questions about its segments, sections and
 * dynamic tables from those bytes. Access goes through one bounds-checked view, which gives null
 * for a range that leaves the file. Load() must have returned true before anything else is asked:
 * it establishes that the header and both header tables lie in the file, and the other methods
 * rely on that. Symbol and run path queries walk the records of one section type and look up names
 * in the string table which that section links to.
 */
#include "ElfImage.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

template <typename T>
const T* ElfImage::At(uint64_t offset, uint64_t count) const
{
	// Dividing the room left, rather than multiplying the count, keeps a huge count from
	// overflowing. With 100 bytes, offset 36 and an 8-byte T, 64 bytes are left: a count of 8
	// passes and 9 gives null.
	if (offset > fBytes.size() || count > (fBytes.size() - offset) / sizeof(T))
		return nullptr;
	return reinterpret_cast<const T*>(fBytes.data() + offset);
}

bool ElfImage::Load(const std::string& path)
{
	std::ifstream stream(path, std::ios::binary);
	std::ostringstream bytes;
	bytes << stream.rdbuf();
	fBytes = bytes.str();
	const Elf64_Ehdr* header = At<Elf64_Ehdr>(0);
	// The order matters: the tables' places are read only once the header is known to be there and
	// to be a 64-bit one.
	return header != nullptr && memcmp(header->e_ident, ELFMAG, SELFMAG) == 0
		&& header->e_ident[EI_CLASS] == ELFCLASS64
		&& At<Elf64_Phdr>(header->e_phoff, header->e_phnum) != nullptr
		&& At<Elf64_Shdr>(header->e_shoff, header->e_shnum) != nullptr;
}

uint16_t ElfImage::Type() const
{
	return At<Elf64_Ehdr>(0)->e_type;
}

uint64_t ElfImage::Entry() const
{
	return At<Elf64_Ehdr>(0)->e_entry;
}

std::string ElfImage::Interpreter() const
{
	const Elf64_Ehdr* header = At<Elf64_Ehdr>(0);
	const Elf64_Phdr* segments = At<Elf64_Phdr>(header->e_phoff, header->e_phnum);
	for (uint16_t i = 0; i < header->e_phnum; i++) {
		if (segments[i].p_type != PT_INTERP)
			continue;
		const char* text = At<char>(segments[i].p_offset, segments[i].p_filesz);
		if (text == nullptr || segments[i].p_filesz == 0)
			return std::string();
		// p_filesz normally counts the terminating NUL, which strnlen() leaves out; without a NUL
		// the text ends with the segment.
		return std::string(text, strnlen(text, segments[i].p_filesz));
	}
	return std::string();
}

bool ElfImage::IsInExecutableSegment(uint64_t address) const
{
	const Elf64_Ehdr* header = At<Elf64_Ehdr>(0);
	const Elf64_Phdr* segments = At<Elf64_Phdr>(header->e_phoff, header->e_phnum);
	for (uint16_t i = 0; i < header->e_phnum; i++) {
		const Elf64_Phdr& segment = segments[i];
		if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0 && address >= segment.p_vaddr
			&& address < segment.p_vaddr + segment.p_memsz)
			return true;
	}
	return false;
}

const Elf64_Shdr* ElfImage::Section(uint32_t index) const
{
	const Elf64_Ehdr* header = At<Elf64_Ehdr>(0);
	if (index >= header->e_shnum)
		return nullptr;
	// Load() has checked the whole table, so an index below e_shnum does not give null.
	return At<Elf64_Shdr>(header->e_shoff, header->e_shnum) + index;
}

const char* ElfImage::StringAt(uint32_t stringSection, uint64_t offset) const
{
	const Elf64_Shdr* strings = Section(stringSection);
	if (strings == nullptr || offset >= strings->sh_size)
		return nullptr;
	return At<char>(strings->sh_offset + offset);
}

// Calls visit(section, record) for each record of every section of `type`,
// whose contents are an array of T; a table that lies outside the file is
// passed over.
template <typename T, typename Visit>
void ElfImage::ForEachRecord(uint32_t type, Visit visit) const
{
	const Elf64_Ehdr* header = At<Elf64_Ehdr>(0);
	for (uint16_t i = 0; i < header->e_shnum; i++) {
		const Elf64_Shdr* section = Section(i);
		if (section->sh_type != type)
			continue;
		// A remainder shorter than one record is dropped: 100 bytes of 24-byte symbols give 4.
		uint64_t count = section->sh_size / sizeof(T);
		const T* records = At<T>(section->sh_offset, count);
		for (uint64_t j = 0; records != nullptr && j < count; j++)
			visit(*section, records[j]);
	}
}

std::vector<std::string> ElfImage::ExportedSymbols() const
{
	std::vector<std::string> names;
	ForEachRecord<Elf64_Sym>(SHT_DYNSYM, [&](const Elf64_Shdr& section, const Elf64_Sym& symbol) {
		unsigned binding = ELF64_ST_BIND(symbol.st_info);
		// Undefined symbols are imports, and local ones cannot be bound to from outside.
		if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK))
			return;
		const char* name = StringAt(section.sh_link, symbol.st_name);
		if (name != nullptr)
			names.push_back(name);
	});
	// Sorted so that a comparison does not depend on the order the linker chose.
	std::sort(names.begin(), names.end());
	return names;
}

std::string ElfImage::RunPath() const
{
	// Both are gathered before choosing, since either entry may come first in the table.
	std::string runPath;
	std::string rPath;
	ForEachRecord<Elf64_Dyn>(SHT_DYNAMIC, [&](const Elf64_Shdr& section, const Elf64_Dyn& entry) {
		if (entry.d_tag != DT_RUNPATH && entry.d_tag != DT_RPATH)
			return;
		const char* text = StringAt(section.sh_link, entry.d_un.d_val);
		(entry.d_tag == DT_RUNPATH ? runPath : rPath) = text != nullptr ? text : "";
	});
	return runPath.empty() ? rPath : runPath;
}

std::string ElfImage::TrailingBytes() const
{
	const Elf64_Ehdr* header = At<Elf64_Ehdr>(0);
	// Section headers at 9000, 30 of them with 64 bytes each, end at 10920. If nothing reaches
	// further, an 11000-byte file has 80 trailing bytes, any padding included.
	uint64_t end = header->e_shoff + uint64_t(header->e_shnum) * header->e_shentsize;
	const Elf64_Phdr* segments = At<Elf64_Phdr>(header->e_phoff, header->e_phnum);
	for (uint16_t i = 0; i < header->e_phnum; i++)
		end = std::max<uint64_t>(end, segments[i].p_offset + segments[i].p_filesz);
	for (uint16_t i = 0; i < header->e_shnum; i++) {
		const Elf64_Shdr* section = Section(i);
		// Sections such as .bss have a size but take no bytes in the file; counting them could
		// push the end into the appended data.
		if (section->sh_type != SHT_NOBITS)
			end = std::max<uint64_t>(end, section->sh_offset + section->sh_size);
	}
	return end < fBytes.size() ? fBytes.substr(end) : std::string();
}
