#ifndef FOLDTALLY_PLATFORM_SYSTEM_FACTS_H
#define FOLDTALLY_PLATFORM_SYSTEM_FACTS_H

// What the platform learns of the machine and sets in the process, apart
// from the threads themselves (SystemFacts.cpp): the processors this process
// may run on (its affinity, and its cgroups' CPU quotas), given by
// get_system_info (OS.h); the memory it may still take (its address space
// limit, its cgroups' memory.max, the memory available), given by
// MemoryLeftToTake (SystemMemory.h); and the C library's heap, tuned once
// for a process that starts threads.

namespace BPrivate {

// Sets the heap for a process that starts threads; does nothing after the
// first call.
void TuneHeapForThreads();

} // namespace BPrivate

#endif
