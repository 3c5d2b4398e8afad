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

} // namespace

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
