#ifndef FOLDTALLY_PLATFORM_ELF_IMAGE_H
#define FOLDTALLY_PLATFORM_ELF_IMAGE_H

#include <functional>

#include <SupportDefs.h>

namespace BPrivate {

// Reads `size` bytes at `offset` into `buffer`; false unless all of them
// were there.
using ReadAtFunction = std::function<bool(uint64 offset, void* buffer, size_t size)>;

// Where an ELF image's bytes end and where resources appended to it begin.
struct ElfImageLayout {
	// The largest end offset of the ELF header, the program and section
	// header tables, every section with file contents and every segment.
	uint64 imageEnd = 0;
	// max(32, the largest p_align of the program headers).
	uint64 alignment = 0;

	// imageEnd rounded up to the alignment.
	uint64 ResourcesOffset() const;
};

// Reads the layout of the little-endian ELF image (32 or 64 bits) that
// `readAt` gives. B_BAD_VALUE for anything else or for tables that lie
// outside the file.
status_t GetElfImageLayout(const ReadAtFunction& readAt, ElfImageLayout* layout);

} // namespace BPrivate

#endif
