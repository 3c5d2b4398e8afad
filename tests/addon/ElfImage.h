#ifndef FOLDTALLY_TESTS_ADDON_ELF_IMAGE_H
#define FOLDTALLY_TESTS_ADDON_ELF_IMAGE_H

#include <elf.h>

#include <cstdint>
#include <string>
#include <vector>

// Just enough of a 64-bit ELF file to check how the add-on file was linked:
// read from disk, never loaded.
class ElfImage {
public:
	bool Load(const std::string& path);

	uint16_t Type() const;
	uint64_t Entry() const;
	// The interpreter the file asks the kernel for; empty when none.
	std::string Interpreter() const;
	// True when `address` lies in a loadable, executable segment.
	bool IsInExecutableSegment(uint64_t address) const;
	// The defined symbols that other objects can bind to.
	std::vector<std::string> ExportedSymbols() const;
	// DT_RUNPATH, else DT_RPATH; empty when there is neither.
	std::string RunPath() const;
	// The bytes after everything the ELF headers describe: whatever was
	// appended to the file after linking.
	std::string TrailingBytes() const;

private:
	template <typename T>
	const T* At(uint64_t offset, uint64_t count = 1) const;
	const Elf64_Shdr* Section(uint32_t index) const;
	const char* StringAt(uint32_t stringSection, uint64_t offset) const;
	template <typename T, typename Visit>
	void ForEachRecord(uint32_t type, Visit visit) const;

	std::string fBytes;
};

#endif
