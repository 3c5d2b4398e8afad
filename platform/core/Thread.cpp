#include <OS.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Interrupt.h"
#include "SystemFacts.h"
#include "ThreadUsage.h"
#include "ThreadRegistry.h"

namespace BPrivate {

namespace {

std::mutex sRegistryLock;
std::map<thread_id, std::shared_ptr<ThreadRecord>> sThreads;
std::atomic<thread_id> sNextId {1};

// The record of the thread that runs this code, if the platform started it;
// for any other thread, an id of its own made on first request.
thread_local std::shared_ptr<ThreadRecord> tCurrent;
thread_local thread_id tForeignId = 0;

struct ThreadStart {
	std::shared_ptr<ThreadRecord> record; // the thread's own
	thread_func function;
	void* data;
};

// Marks the thread ended however it leaves its function: by returning, or
// by exit_thread(), whose unwinding runs this destructor.
struct EndMarker {
	std::shared_ptr<ThreadRecord> record;
	status_t value = B_OK;
	~EndMarker() { record->MarkEnded(value); }
};

thread_local EndMarker* tEndMarker = nullptr;

void* RunThread(void* argument)
{
	std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(argument));
	ThreadRecord& record = *start->record;
	{
		// A spawned thread exists at once but runs its function only once
		// it is resumed, as the platform's threads do.
		std::unique_lock guard(record.lock);
		record.startedChanged.wait(guard, [&] { return record.started; });
	}
	tCurrent = start->record;
	pthread_setname_np(pthread_self(), record.name.substr(0, 15).c_str());
	EndMarker marker {start->record};
	tEndMarker = &marker;
	marker.value = start->function(start->data);
	return nullptr;
}

} // namespace

void ThreadRecord::MarkEnded(status_t value)
{
	std::lock_guard guard(lock);
	ended = true;
	exitValue = value;
	endedChanged.notify_all();
}

thread_id RegisterThread(std::shared_ptr<ThreadRecord> record)
{
	thread_id id = sNextId++;
	record->id = id;
	std::lock_guard guard(sRegistryLock);
	sThreads[id] = std::move(record);
	return id;
}

std::shared_ptr<ThreadRecord> FindThreadRecord(thread_id id)
{
	std::lock_guard guard(sRegistryLock);
	auto it = sThreads.find(id);
	return it == sThreads.end() ? nullptr : it->second;
}

void ForgetThread(thread_id id)
{
	std::lock_guard guard(sRegistryLock);
	sThreads.erase(id);
}

static void DoNothing(int) {}

int InterruptSignal()
{
	static std::once_flag sOnce;
	std::call_once(sOnce, [] {
		struct sigaction action {};
		action.sa_handler = DoNothing;
		sigemptyset(&action.sa_mask);
		action.sa_flags = 0;
		sigaction(SIGURG, &action, nullptr);
	});
	return SIGURG;
}

void InterruptOnce(pthread_t thread)
{
	pthread_kill(thread, InterruptSignal());
}

ThreadUsage CallingThreadUsage()
{
	rusage usage {};
	if (getrusage(RUSAGE_THREAD, &usage) != 0)
		return {};
	auto microseconds = [](const timeval& time) {
		return static_cast<bigtime_t>(time.tv_sec) * 1000000 + time.tv_usec;
	};
	return {microseconds(usage.ru_utime) + microseconds(usage.ru_stime), usage.ru_nvcsw};
}

int64 CallingThreadDiskReads()
{
	int descriptor = open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
	if (descriptor < 0)
		return -1;
	char text[512];
	ssize_t length = read(descriptor, text, sizeof(text) - 1);
	close(descriptor);
	if (length <= 0)
		return -1;
	text[length] = '\0';
	// "read_bytes: N", at the start of its line.
	const char* field = strstr(text, "\nread_bytes: ");
	if (field == nullptr)
		return -1;
	return strtoll(field + strlen("\nread_bytes: "), nullptr, 10);
}

} // namespace BPrivate

using namespace BPrivate;

thread_id spawn_thread(thread_func function, const char* name, int32, void* data)
{
	if (function == nullptr)
		return B_BAD_VALUE;
	auto record = std::make_shared<ThreadRecord>();
	record->name = name != nullptr ? name : "thread";
	record->start = [](ThreadRecord& self) -> status_t {
		std::lock_guard guard(self.lock);
		self.startedChanged.notify_all();
		return B_OK;
	};
	// The thread is made here, so that a thread that cannot be made is
	// reported by spawn_thread itself; it waits until it is resumed. Its
	// stack is the system's default: nothing of ours recurses deeply.
	TuneHeapForThreads();
	auto* start = new ThreadStart {record, function, data};
	pthread_t thread;
	int error = pthread_create(&thread, nullptr, RunThread, start);
	if (error != 0) {
		delete start;
		return error == EAGAIN ? B_NO_MORE_THREADS : B_FROM_POSIX_ERROR(error);
	}
	record->handle = thread;
	record->hasHandle = true;
	return RegisterThread(std::move(record));
}

status_t resume_thread(thread_id thread)
{
	std::shared_ptr<ThreadRecord> record = FindThreadRecord(thread);
	if (record == nullptr)
		return B_BAD_THREAD_ID;
	{
		std::lock_guard guard(record->lock);
		if (record->started)
			return B_OK;
		record->started = true;
	}
	status_t status = record->start(*record);
	if (status != B_OK)
		record->MarkEnded(status);
	return status;
}

status_t wait_for_thread(thread_id thread, status_t* exitValue)
{
	std::shared_ptr<ThreadRecord> record = FindThreadRecord(thread);
	if (record == nullptr)
		return B_BAD_THREAD_ID;
	if (record == tCurrent)
		return B_BAD_THREAD_ID;
	// Waiting for a thread that was never resumed starts it.
	bool started;
	{
		std::lock_guard guard(record->lock);
		started = record->started;
	}
	if (!started)
		resume_thread(thread);
	std::unique_lock guard(record->lock);
	record->endedChanged.wait(guard, [&] { return record->ended; });
	if (exitValue != nullptr)
		*exitValue = record->exitValue;
	bool join = record->hasHandle && !record->joined;
	record->joined = true;
	guard.unlock();
	if (join)
		pthread_join(record->handle, nullptr);
	ForgetThread(thread);
	return B_OK;
}

void exit_thread(status_t exitValue)
{
	if (tEndMarker != nullptr)
		tEndMarker->value = exitValue;
	pthread_exit(nullptr);
}

status_t interrupt_thread(thread_id thread)
{
	std::shared_ptr<ThreadRecord> record = FindThreadRecord(thread);
	if (record == nullptr || !record->hasHandle)
		return B_BAD_THREAD_ID;
	{
		// The thread is alive while it is not marked ended: it marks itself
		// under this lock before it leaves, so its handle is still valid.
		std::lock_guard guard(record->lock);
		if (record->ended || record->interrupting)
			return B_OK;
		record->interrupting = true;
		InterruptOnce(record->handle);
	}
	// A signal that comes just before the thread enters its call is lost,
	// so it is sent again until the thread ends.
	try {
		std::thread([record] {
			std::unique_lock guard(record->lock);
			while (!record->endedChanged.wait_for(guard, std::chrono::milliseconds(10),
				[&] { return record->ended; }))
				InterruptOnce(record->handle);
		}).detach();
	} catch (const std::system_error&) {
		// No thread left to repeat it: the one signal has to do.
	}
	return B_OK;
}

thread_id find_thread(const char* name)
{
	if (name == nullptr) {
		if (tCurrent != nullptr)
			return tCurrent->id;
		if (tForeignId == 0)
			tForeignId = sNextId++;
		return tForeignId;
	}
	std::lock_guard guard(sRegistryLock);
	for (const auto& [id, record] : sThreads) {
		if (record->name == name && !record->ended)
			return id;
	}
	return B_NAME_NOT_FOUND;
}

status_t snooze(bigtime_t microseconds)
{
	if (microseconds <= 0)
		return B_OK;
	timespec delay {static_cast<time_t>(microseconds / 1000000),
		static_cast<long>((microseconds % 1000000) * 1000)};
	while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
	}
	return B_OK;
}

bigtime_t system_time()
{
	timespec now {};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
