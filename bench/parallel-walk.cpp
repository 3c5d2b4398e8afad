// parallel-walk: the floor of a listing on all the threads it may use. It
// makes the system calls that a listing of every entry with its size and
// times cannot do without, and nothing else: each folder opened once (from
// its parent's descriptor) and read with getdents64, one statx per entry (not
// following links), each folder closed; and, with --bytes-per-entry B, B
// bytes written per entry in 256 KiB writes, as many as the listing it is
// compared with writes. The threads take folders from one shared stack, the
// most recently found first, as foldtally-list's walk does. No text is made
// and nothing is kept: the bytes are whatever the buffer holds, written at
// offsets the threads reserve as they go.
//
//   parallel-walk [-j THREADS] [--bytes-per-entry B] [-o FILE] DIR
//
// THREADS defaults to what foldtally-list reads folders with: two for each
// CPU the process may run on (so that taskset limits it as it limits
// foldtally-list), at most 64. It prints the number of entries
// it saw (DIR itself not counted) on standard error. A folder's descriptor
// stays open until its last subfolder is opened, so a chain deeper than the
// descriptor limit is out of its reach; the benchmark runs it on the mixed
// trees only.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <sched.h>

#include "FloorWalk.h"

namespace {

using namespace floor_walk;

// As foldtally-list reads folders: most take one call.
constexpr size_t kReadBufferSize = 128 * 1024;

// An open folder, closed when the last of its subfolders has been opened.
struct Descriptor {
	int fd;
	explicit Descriptor(int descriptor) :
		fd(descriptor)
	{
	}
	~Descriptor() { close(fd); }
};

struct Task {
	std::shared_ptr<Descriptor> parent;
	std::string name;
};

int sOutput = -1;
uint64_t sBytesPerEntry = 0;
std::atomic<uint64_t> sWriteOffset {0};
std::atomic<uint64_t> sEntries {0};
std::vector<char> sWriteBuffer(kWriteSize, 'x');

std::mutex sLock;
std::condition_variable sAvailable;
std::vector<Task> sStack;
int64_t sOutstanding = 0;

void WriteBytes(uint64_t length)
{
	uint64_t offset = sWriteOffset.fetch_add(length);
	if (pwrite(sOutput, sWriteBuffer.data(), length, static_cast<off_t>(offset))
		!= static_cast<ssize_t>(length)) {
		Fail("cannot write", "output");
	}
}

void ReadTask(const Task& task, std::vector<char>& buffer, uint64_t& pending,
	std::vector<std::string>& subfolders)
{
	int fd =
		openat(task.parent->fd, task.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return;
	auto folder = std::make_shared<Descriptor>(fd);
	subfolders.clear();
	uint64_t entries = 0;
	ReadFolder(fd, task.name, buffer, [&](const char* name, bool isFolder) {
		entries++;
		if (isFolder)
			subfolders.emplace_back(name);
	});
	sEntries.fetch_add(entries, std::memory_order_relaxed);
	if (sOutput >= 0) {
		pending += entries * sBytesPerEntry;
		while (pending >= kWriteSize) {
			WriteBytes(kWriteSize);
			pending -= kWriteSize;
		}
	}
	if (subfolders.empty())
		return;
	std::lock_guard guard(sLock);
	sOutstanding += static_cast<int64_t>(subfolders.size());
	// Pushed in reverse, so that the first is taken first.
	for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
		sStack.push_back({folder, std::move(*it)});
	if (subfolders.size() == 1)
		sAvailable.notify_one();
	else
		sAvailable.notify_all();
}

void Work()
{
	std::vector<char> buffer(kReadBufferSize);
	std::vector<std::string> subfolders;
	uint64_t pending = 0;
	for (;;) {
		Task task;
		{
			std::unique_lock guard(sLock);
			sAvailable.wait(guard, [] { return !sStack.empty() || sOutstanding == 0; });
			if (sStack.empty())
				break;
			task = std::move(sStack.back());
			sStack.pop_back();
		}
		ReadTask(task, buffer, pending, subfolders);
		task = Task();
		std::lock_guard guard(sLock);
		if (--sOutstanding == 0)
			sAvailable.notify_all();
	}
	if (sOutput >= 0 && pending > 0)
		WriteBytes(pending);
}

int AvailableCpus()
{
	cpu_set_t set;
	if (sched_getaffinity(0, sizeof(set), &set) != 0)
		return 1;
	return std::max(CPU_COUNT(&set), 1);
}

} // namespace

int main(int argc, char** argv)
{
	sProgram = "parallel-walk";
	Arguments arguments = ReadArguments(argc, argv, true,
		std::min(2 * AvailableCpus(), std::max(AvailableCpus(), 64)));
	sBytesPerEntry = arguments.bytesPerEntry;
	sOutput = OpenOutput(arguments);
	const char* outputPath = arguments.outputPath;
	int threads = arguments.threads;
	int top = OpenRoot(arguments);
	sStack.push_back({std::make_shared<Descriptor>(top), "."});
	sOutstanding = 1;
	std::vector<std::thread> pool;
	for (int i = 1; i < threads; i++)
		pool.emplace_back(Work);
	Work();
	for (std::thread& thread : pool)
		thread.join();
	if (sOutput >= 0 && sOutput != STDOUT_FILENO && close(sOutput) != 0)
		Fail("cannot close", outputPath);
	fprintf(stderr, "%llu\n", static_cast<unsigned long long>(sEntries.load()));
	return 0;
}
