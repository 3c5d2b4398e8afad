#ifndef _SYSTEM_MEMORY_H
#define _SYSTEM_MEMORY_H

#include <SupportDefs.h>

namespace BPrivate {

// How many more bytes this process may take before the system refuses them
// or ends the process for them, once it has started `threads` threads more:
// the least of what its limit on the address space leaves (RLIMIT_AS less
// the size it has now and the threads' stacks), what the memory.max of its
// cgroup and of the cgroups above it leave (less their memory.current), and
// the memory the system has available (MemAvailable); -1 when none of them
// is known.
int64 MemoryLeftToTake(int32 threads);

} // namespace BPrivate

#endif
