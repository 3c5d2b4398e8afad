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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct LinuxDirent64 {
	uint64_t d_ino;
	int64_t d_off;
	unsigned short d_reclen;
	unsigned char d_type;
	char d_name[];
};

// As foldtally-list reads folders: most take one call.
constexpr size_t kReadBufferSize = 128 * 1024;
constexpr uint64_t kWriteSize = 256 * 1024;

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

[[noreturn]] void Fail(const char* what, const std::string& path)
{
	fprintf(stderr, "parallel-walk: %s '%s': %s\n", what, path.c_str(), strerror(errno));
	exit(1);
}

void WriteBytes(uint64_t length)
{
	uint64_t offset = sWriteOffset.fetch_add(length);
	if (pwrite(sOutput, sWriteBuffer.data(), length, static_cast<off_t>(offset))
		!= static_cast<ssize_t>(length)) {
		Fail("cannot write", "output");
	}
}

void ReadFolder(const Task& task, std::vector<char>& buffer, uint64_t& pending,
	std::vector<std::string>& subfolders)
{
	int fd =
		openat(task.parent->fd, task.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return;
	auto folder = std::make_shared<Descriptor>(fd);
	subfolders.clear();
	uint64_t entries = 0;
	for (;;) {
		long got = syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
		if (got < 0)
			Fail("cannot read", task.name);
		if (got == 0)
			break;
		for (long offset = 0; offset < got;) {
			auto* entry = reinterpret_cast<LinuxDirent64*>(buffer.data() + offset);
			offset += entry->d_reclen;
			const char* name = entry->d_name;
			if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
				continue;
			struct statx info;
			if (statx(fd, name, AT_SYMLINK_NOFOLLOW,
					STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info)
				!= 0) {
				continue;
			}
			entries++;
			if (S_ISDIR(info.stx_mode))
				subfolders.emplace_back(name);
		}
	}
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
		ReadFolder(task, buffer, pending, subfolders);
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
	const char* outputPath = nullptr;
	const char* root = nullptr;
	int threads = std::min(2 * AvailableCpus(), std::max(AvailableCpus(), 64));
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--bytes-per-entry") == 0 && i + 1 < argc)
			sBytesPerEntry = strtoull(argv[++i], nullptr, 10);
		else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc)
			outputPath = argv[++i];
		else if (strcmp(argv[i], "-j") == 0 && i + 1 < argc)
			threads = std::max(atoi(argv[++i]), 1);
		else if (root == nullptr)
			root = argv[i];
		else
			root = nullptr, i = argc;
	}
	if (root == nullptr) {
		fprintf(stderr, "usage: parallel-walk [-j THREADS] [--bytes-per-entry B] [-o FILE] DIR\n");
		return 2;
	}
	if (sBytesPerEntry > 0) {
		sOutput = outputPath != nullptr
			? open(outputPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
			: STDOUT_FILENO;
		if (sOutput < 0)
			Fail("cannot open", outputPath);
	}
	int top = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (top < 0)
		Fail("cannot open", root);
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
