#include <OS.h>

#include <cerrno>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Interrupt.h"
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

// The C library's heap, set once for a process that starts threads.
//
// Blocks up to 1 MiB come from the threads' heaps, used again once freed,
// rather than each from a mapping of its own (the library's default from
// 128 KiB on): a listing's threads make and free many such blocks (the
// text's pieces, their tables), and each mapping given back makes every
// processor drop its view of it. Measured on 200,000 entries on all cores,
// 20 runs in turns: 0.94 times the processor time, 0.985 times the wall
// time; the peak of a folder of a million entries stays as it was (the
// default's threshold also grows by itself up to 32 MiB, which left large
// blocks in the heaps).
//
// Under a limit on the address space, all threads share the one heap: a
// thread of its own arena reserves 64 MiB of address space for it, so a
// dozen threads would use up a limit that the work itself fits in many
// times over.
static void TuneHeapForThreads()
{
	static std::once_flag sOnce;
	std::call_once(sOnce, [] {
		mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
		rlimit limit {};
		if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
			mallopt(M_ARENA_MAX, 1);
	});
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

namespace {

std::vector<std::string> Fields(const std::string& line, char separator)
{
	std::vector<std::string> fields;
	size_t start = 0;
	for (;;) {
		size_t end = line.find(separator, start);
		fields.push_back(line.substr(start, end == std::string::npos ? end : end - start));
		if (end == std::string::npos)
			return fields;
		start = end + 1;
	}
}

// A cgroup's CPU quota in processors' worth, rounded up; 0 for none (or
// none that can be read). Version 2 keeps "QUOTA PERIOD" or "max PERIOD" in
// cpu.max, version 1 the two in files of their own, -1 for none.
int32 QuotaIn(const std::string& folder, bool version2)
{
	long long quota = -1;
	long long period = 0;
	if (version2) {
		std::ifstream file(folder + "/cpu.max");
		std::string first;
		if (!(file >> first >> period) || first == "max")
			return 0;
		quota = std::atoll(first.c_str());
	} else {
		std::ifstream quotaFile(folder + "/cpu.cfs_quota_us");
		std::ifstream periodFile(folder + "/cpu.cfs_period_us");
		if (!(quotaFile >> quota) || !(periodFile >> period))
			return 0;
	}
	if (quota <= 0 || period <= 0)
		return 0;
	return static_cast<int32>(std::min<long long>((quota + period - 1) / period, INT32_MAX));
}

// The processors' worth of time that the CPU quotas of this process's
// cgroups leave it (a container's share: `docker --cpus`), the least of
// its own cgroup's and its ancestors'; 0 for no quota.
int32 CgroupProcessorLimit()
{
	// Where each hierarchy is mounted, and the cgroup its mount shows at
	// its top: version 2 ("cgroup2"), and version 1's with the cpu
	// controller.
	std::string mount2;
	std::string mountRoot2;
	std::string mount1;
	std::string mountRoot1;
	std::ifstream mounts("/proc/self/mountinfo");
	for (std::string line; std::getline(mounts, line);) {
		std::vector<std::string> fields = Fields(line, ' ');
		size_t dash = 0;
		while (dash < fields.size() && fields[dash] != "-")
			dash++;
		if (fields.size() < 5 || dash + 3 >= fields.size())
			continue;
		const std::string& type = fields[dash + 1];
		if (type == "cgroup2" && mount2.empty()) {
			mount2 = fields[4];
			mountRoot2 = fields[3];
		} else if (type == "cgroup" && mount1.empty()) {
			for (const std::string& option : Fields(fields[dash + 3], ',')) {
				if (option == "cpu") {
					mount1 = fields[4];
					mountRoot1 = fields[3];
				}
			}
		}
	}
	int32 limit = 0;
	auto walkUp = [&](const std::string& mount, const std::string& mountRoot, std::string path,
					  bool version2) {
		if (mount.empty())
			return;
		// The cgroup's path is the hierarchy's; the mount may show only the
		// part below its top.
		if (mountRoot != "/" && path.compare(0, mountRoot.size(), mountRoot) == 0)
			path = path.substr(mountRoot.size());
		for (;;) {
			int32 quota = QuotaIn(mount + path, version2);
			if (quota > 0 && (limit == 0 || quota < limit))
				limit = quota;
			size_t slash = path.find_last_of('/');
			if (path.empty() || slash == std::string::npos)
				return;
			path.resize(slash);
		}
	};
	std::ifstream groups("/proc/self/cgroup");
	for (std::string line; std::getline(groups, line);) {
		std::vector<std::string> fields = Fields(line, ':');
		if (fields.size() < 3)
			continue;
		// The path may hold ':' itself.
		std::string path = line.substr(fields[0].size() + fields[1].size() + 2);
		if (path == "/")
			path.clear();
		if (fields[0] == "0" && fields[1].empty()) {
			walkUp(mount2, mountRoot2, path, true);
			continue;
		}
		for (const std::string& controller : Fields(fields[1], ',')) {
			if (controller == "cpu")
				walkUp(mount1, mountRoot1, path, false);
		}
	}
	return limit;
}

} // namespace

status_t get_system_info(system_info* info)
{
	if (info == nullptr)
		return B_BAD_VALUE;
	cpu_set_t set;
	CPU_ZERO(&set);
	int count = 0;
	if (sched_getaffinity(0, sizeof(set), &set) == 0)
		count = CPU_COUNT(&set);
	if (count <= 0)
		count = static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
	// Read once: a process does not change cgroups as it runs, as a rule.
	static const int32 sQuota = CgroupProcessorLimit();
	if (sQuota > 0)
		count = std::min(count, static_cast<int>(sQuota));
	info->cpu_count = count;
	return B_OK;
}

bigtime_t system_time()
{
	timespec now {};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
