#ifndef FOLDTALLY_PLATFORM_THREAD_USAGE_H
#define FOLDTALLY_PLATFORM_THREAD_USAGE_H

#include <SupportDefs.h>

namespace BPrivate {

// What the calling thread has used since it started: the time it has run,
// in microseconds (in its own code and in the system's for it), and how
// many times it has waited (given up its processor for something to come:
// a disk's answer, a lock). Time it was kept from running while ready (by
// other work, or by the machine's host) is neither. Zeros when the system
// cannot tell.
struct ThreadUsage {
	bigtime_t runTime = 0;
	int64 waits = 0;
};
ThreadUsage CallingThreadUsage();

// The bytes the calling thread has had read from the disk for it since it
// started (what the cache did not hold); -1 when the system cannot tell.
// Dearer than CallingThreadUsage: a file of the system's is read.
int64 CallingThreadDiskReads();

} // namespace BPrivate

#endif
