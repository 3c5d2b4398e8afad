#include "Workers.h"

#include <OS.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct WorkerStart {
	const std::function<void(int32)>* body;
	int32 worker;
};

status_t RunWorker(void* data)
{
	WorkerStart& start = *static_cast<WorkerStart*>(data);
	(*start.body)(start.worker);
	return B_OK;
}

// Threads reading folders, for each processor: a folder that is not in the
// cache keeps its thread waiting for the disk, and the disk answers the
// sooner the more reads it has. Measured on 200,000 entries: cold, twice as
// many walkers as processors take 0.86 times the time of as many; warm, 1.02
// times; three times as many gain no more cold and lose more warm. (With a
// writer going along with the walk, warm, the second of each processor took
// 1.1 to 1.2 times the time of one: the walk starts them only once it is
// kept waiting, see TreeWalk::SetWalkersAtFirst.)
constexpr int32 kWalkersPerProcessor = 2;
// Beyond this many, the walkers only contend for the folders to read.
constexpr int32 kMostWalkers = 64;

} // namespace

int32 DefaultWalkerCount()
{
	int32 processors = DefaultWorkerCount();
	return std::min(processors * kWalkersPerProcessor, std::max(processors, kMostWalkers));
}

int32 DefaultWorkerCount()
{
	system_info info {};
	if (get_system_info(&info) != B_OK || info.cpu_count < 1)
		return 1;
	return info.cpu_count;
}

status_t RunOnWorkers(int32 count, bool needOne, const std::function<void(int32 worker)>& body,
	const std::function<void()>& inCaller)
{
	count = std::max<int32>(count, 0);
	std::vector<WorkerStart> starts(static_cast<size_t>(count));
	std::vector<thread_id> threads;
	status_t failure = B_OK;
	for (int32 worker = 0; worker < count; worker++) {
		starts[worker] = {&body, worker};
		std::string name = "listing " + std::to_string(worker);
		thread_id thread =
			spawn_thread(RunWorker, name.c_str(), B_NORMAL_PRIORITY, &starts[worker]);
		if (thread < 0) {
			failure = thread;
			break;
		}
		threads.push_back(thread);
	}
	if (threads.empty() && needOne)
		return failure != B_OK ? failure : B_NO_MORE_THREADS;
	for (thread_id thread : threads)
		resume_thread(thread);
	if (inCaller)
		inCaller();
	for (thread_id thread : threads)
		wait_for_thread(thread, nullptr);
	return B_OK;
}
