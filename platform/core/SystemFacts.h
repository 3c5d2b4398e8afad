#ifndef FOLDTALLY_PLATFORM_SYSTEM_FACTS_H
#define FOLDTALLY_PLATFORM_SYSTEM_FACTS_H

// What the platform learns of the machine and sets in the process, apart
// from the threads themselves: the processors this process may run on
// (its affinity, and its cgroup's CPU quota), given by get_system_info
// (OS.h), and the C library's heap, tuned once for a process that starts
// threads.

namespace BPrivate {

// Sets the heap for a process that starts threads; does nothing after the
// first call.
void TuneHeapForThreads();

} // namespace BPrivate

#endif
