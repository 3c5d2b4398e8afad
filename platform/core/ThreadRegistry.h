#ifndef FOLDTALLY_PLATFORM_THREAD_REGISTRY_H
#define FOLDTALLY_PLATFORM_THREAD_REGISTRY_H

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>

#include <OS.h>

namespace BPrivate {

// What the platform knows of one thread or team it started: how to start
// it, and its end. Records of ended threads stay until somebody waits for
// them, so a wait that comes late still gets the exit value.
struct ThreadRecord {
	thread_id id = 0;
	std::string name;
	// Starts the thread or team; called once, by resume_thread.
	std::function<status_t(ThreadRecord&)> start;
	bool started = false;
	bool ended = false;
	// The POSIX thread, for a thread (not a team) of the platform's.
	pthread_t handle {};
	bool hasHandle = false;
	// The first wait for the thread joins it, so that once a wait returns
	// the thread is gone, not still leaving (a process forked then has no
	// other thread left).
	bool joined = false;
	// Set once interrupt_thread has been asked to break into it.
	bool interrupting = false;
	status_t exitValue = B_OK;
	std::mutex lock;
	std::condition_variable endedChanged;
	std::condition_variable startedChanged;

	void MarkEnded(status_t value);
};

thread_id RegisterThread(std::shared_ptr<ThreadRecord> record);
std::shared_ptr<ThreadRecord> FindThreadRecord(thread_id id);
void ForgetThread(thread_id id);

} // namespace BPrivate

#endif
