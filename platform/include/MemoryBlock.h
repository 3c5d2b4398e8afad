#ifndef FOLDTALLY_PLATFORM_MEMORY_BLOCK_H
#define FOLDTALLY_PLATFORM_MEMORY_BLOCK_H

#include <cstddef>

namespace BPrivate {

// Memory taken from the system in large blocks, for records that are made
// in great numbers and freed all at once: the C library's heap of a thread
// grows a page at a time, each step a call of its own (and a page fault),
// and frees its records one by one.
//
// A block is zeroed. Its pages are made only when first written, unless
// PrepareMemoryBlock() made them before.

// A block of at least `size` bytes (rounded up to whole pages), or null
// when the system has no memory (or address space) for it.
void* AllocateMemoryBlock(size_t size);
// Gives a block back; `size` as it was asked for.
void FreeMemoryBlock(void* block, size_t size);
// Makes the pages of [start, start + size) of a block, ready to be written,
// in one call rather than one fault a page. False when the system cannot
// (a kernel older than 5.14, or no memory for them now): the pages are then
// made when first written, as without the call.
bool PrepareMemoryBlock(void* start, size_t size);

} // namespace BPrivate

#endif
