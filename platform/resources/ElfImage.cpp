/*
 * Measures how far the bytes of a little-endian ELF image reach, so that resources can be placed
 * behind them. The identification bytes are read first, since they decide whether the 32-bit or
 * the 64-bit structures fit, and the matching ReadLayout takes over. It reads the tables through
 * the caller's function, feeds the range of each part to an EndTracker and fills the layout only
 * after everything has been read.
 */
#include "ElfImage.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <elf.h>

#include "ResourceFormat.h"

// The structures of <elf.h> are read straight from the file, which is only
// right when the file's byte order is the machine's.
static_assert(std::endian::native == std::endian::little);

namespace BPrivate {

namespace {

// Keeps the largest end offset seen, refusing ends that overflow.
class EndTracker {
public:
	void Add(uint64 offset, uint64 size)
	{
		// Unsigned addition wraps, so a sum below its first term means an overflow. The flag stays
		// set, so the caller can add many ranges and ask once at the end.
		if (offset + size < offset)
			fOverflow = true;
		else
			fEnd = std::max(fEnd, offset + size);
	}
	bool Overflowed() const { return fOverflow; }
	uint64 End() const { return fEnd; }

private:
	uint64 fEnd = 0;
	bool fOverflow = false;
};

template <class Ehdr, class Phdr, class Shdr>
status_t ReadLayout(const ReadAtFunction& readAt, ElfImageLayout* layout)
{
	Ehdr header;
	if (!readAt(0, &header, sizeof(header)))
		return B_BAD_VALUE;
	uint64 programCount = header.e_phnum;
	uint64 sectionCount = header.e_shnum;
	if ((programCount > 0 && header.e_phentsize < sizeof(Phdr))
		|| (header.e_shoff != 0 && header.e_shentsize < sizeof(Shdr)))
		return B_BAD_VALUE;

	// With many sections or segments the real counts sit in section 0.
	if (header.e_shoff != 0 && (sectionCount == 0 || programCount == PN_XNUM)) {
		Shdr first;
		if (!readAt(header.e_shoff, &first, sizeof(first)))
			return B_BAD_VALUE;
		if (sectionCount == 0)
			sectionCount = first.sh_size;
		if (programCount == PN_XNUM)
			programCount = first.sh_info;
	}
	if (header.e_shoff == 0)
		sectionCount = 0;

	EndTracker end;
	end.Add(0, std::max<uint64>(header.e_ehsize, sizeof(header)));
	end.Add(header.e_phoff, programCount * header.e_phentsize);
	end.Add(header.e_shoff, sectionCount * header.e_shentsize);
	uint64 alignment = kMinimumResourcesAlignment;
	// The step is the entry size that the file states, which may be larger than the structure read
	// here.
	for (uint64 i = 0; i < programCount; i++) {
		Phdr segment;
		if (!readAt(header.e_phoff + i * header.e_phentsize, &segment, sizeof(segment)))
			return B_BAD_VALUE;
		end.Add(segment.p_offset, segment.p_filesz);
		alignment = std::max<uint64>(alignment, segment.p_align);
	}
	for (uint64 i = 0; i < sectionCount; i++) {
		Shdr section;
		if (!readAt(header.e_shoff + i * header.e_shentsize, &section, sizeof(section)))
			return B_BAD_VALUE;
		// SHT_NOBITS sections such as .bss take no bytes in the file; counting their size could
		// put the end past the real contents.
		if (section.sh_type != SHT_NOBITS)
			end.Add(section.sh_offset, section.sh_size);
	}
	if (end.Overflowed())
		return B_BAD_VALUE;
	layout->imageEnd = end.End();
	layout->alignment = alignment;
	return B_OK;
}

} // namespace

uint64 ElfImageLayout::ResourcesOffset() const
{
	if (alignment == 0)
		return imageEnd;
	// Dividing, unlike masking, also works when the alignment is no power of two. With imageEnd
	// 5000 and alignment 4096, 9095 / 4096 gives 2 and the result is 8192; an imageEnd of 8192
	// stays as it is.
	return (imageEnd + alignment - 1) / alignment * alignment;
}

status_t GetElfImageLayout(const ReadAtFunction& readAt, ElfImageLayout* layout)
{
	if (layout == nullptr)
		return B_BAD_VALUE;
	unsigned char ident[EI_NIDENT];
	if (!readAt(0, ident, sizeof(ident)) || memcmp(ident, ELFMAG, SELFMAG) != 0
		|| ident[EI_DATA] != ELFDATA2LSB)
		return B_BAD_VALUE;
	if (ident[EI_CLASS] == ELFCLASS64)
		return ReadLayout<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>(readAt, layout);
	if (ident[EI_CLASS] == ELFCLASS32)
		return ReadLayout<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>(readAt, layout);
	return B_BAD_VALUE;
}

} // namespace BPrivate
