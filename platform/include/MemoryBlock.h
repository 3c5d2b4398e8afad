#ifndef FOLDTALLY_PLATFORM_MEMORY_BLOCK_H
#define FOLDTALLY_PLATFORM_MEMORY_BLOCK_H

#include <cstddef>

namespace BPrivate {

// Memory taken from the system in large blocks, for records that are made
// in great numbers and freed all at once: the C library's heap of a thread
// grows a page at a time, each step a call of its own (and a page fault),
// and frees its records one by one.
//
// A block is zeroed; its pages are made only when first written, so that
// the part of a block never written takes no memory.

// A block of at least `size` bytes (rounded up to whole pages), or null
// when the system has no memory (or address space) for it.
void* AllocateMemoryBlock(size_t size);
// A block of `size` bytes of address space, at a multiple of `alignment` (a
// power of two, a multiple of the page size), whose memory is counted
// against the system's only as its pages are written: room to hand out in
// parts for as long as it lasts. Null when the system cannot give that
// much address space (a limit on it, or strict accounting of memory).
void* ReserveMemoryBlock(size_t size, size_t alignment);
// Gives a block of either kind back; `size` as it was asked for.
void FreeMemoryBlock(void* block, size_t size);

} // namespace BPrivate

#endif
