#ifndef FOLDTALLY_TESTS_BLOCKED_CALL_H
#define FOLDTALLY_TESTS_BLOCKED_CALL_H

// Whether a process waits in a given system call, as /proc tells: so that a
// test acts on a program once it is stuck (in the open of a FIFO nobody
// reads, in a write to a full pipe), however fast the machine is.

#include <chrono>
#include <sys/syscall.h>
#include <sys/types.h>

namespace fixture {

enum class BlockedCall {
	kSeen, // a thread of the process sleeps in the call
	kNotSeen, // not within the limit, or the process ended
	kUnknown, // /proc does not tell (no permission to look)
};

// Looks at the threads of `pid` until one of them sleeps in the system
// call `number` (SYS_openat, SYS_write, ...), for at most `limit`.
BlockedCall WaitForBlockedCall(pid_t pid, long number, std::chrono::milliseconds limit);

} // namespace fixture

#endif
