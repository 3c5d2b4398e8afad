#ifndef FOLDTALLY_PLATFORM_OS_H
#define FOLDTALLY_PLATFORM_OS_H

#include <SupportDefs.h>

typedef int32 thread_id;
typedef int32 team_id;
typedef status_t (*thread_func)(void* data);

enum : int32 {
	B_LOW_PRIORITY = 5,
	B_NORMAL_PRIORITY = 10,
	B_DISPLAY_PRIORITY = 15,
	B_URGENT_DISPLAY_PRIORITY = 20,
};

constexpr int B_OS_NAME_LENGTH = 32;

// Threads. spawn_thread() makes a thread, or returns an error (below 0) when
// it cannot; the thread waits until resume_thread() starts it. Its
// return value (or the value given to exit_thread) is what wait_for_thread
// reports. A thread that nobody waits for is cleaned up when it ends.
thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
status_t wait_for_thread(thread_id thread, status_t* exitValue);
[[noreturn]] void exit_thread(status_t exitValue);
thread_id find_thread(const char* name);
// Breaks the thread out of a blocking call (an open, read, write or close
// that waits for a FIFO, a pipe or a device): the call fails with EINTR, and
// the platform's calls that take a canceling test then look at it. The
// thread goes on otherwise. The interruption is repeated every few
// milliseconds until the thread ends, so that a call entered just after it
// is broken too; only a thread that is asked to stop should be interrupted.
status_t interrupt_thread(thread_id thread);
status_t snooze(bigtime_t microseconds);
bigtime_t system_time();

// The machine. cpu_count is the number of processors this team may run on
// (its affinity), not the number the machine has; fewer when its cgroups'
// CPU quota leaves it less time than that (a container's share), rounded
// up.
struct system_info {
	int32 cpu_count;
};
status_t get_system_info(system_info* info);

// Programs. load_image() prepares a new team running argv[0] with the given
// arguments, suspended; resume_thread() on the returned id starts it. A null
// environment means this team's own. The team runs on its own: it is reaped
// when it ends and nobody needs to wait for it. Paths of the platform's own
// applications are mapped to this system's programs.
thread_id load_image(int32 argc, const char** argv, const char** environ);

#endif
