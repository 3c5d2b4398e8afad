#include "SystemFacts.h"

#include <OS.h>
#include <SystemMemory.h>

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace BPrivate {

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
void TuneHeapForThreads()
{
	static std::once_flag sOnce;
	std::call_once(sOnce, [] {
		mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
		rlimit limit {};
		if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
			mallopt(M_ARENA_MAX, 1);
	});
}

} // namespace BPrivate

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

// The folders of this process's cgroups, its own first and then each above
// it up to its hierarchy's top: in version 2's hierarchy ("cgroup2"), and
// in version 1's with the cpu controller.
struct CgroupFolders {
	std::vector<std::string> version2;
	std::vector<std::string> cpuVersion1;
};

CgroupFolders FindCgroupFolders()
{
	// Where each hierarchy is mounted, and the cgroup its mount shows at
	// its top.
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
	auto walkUp = [](const std::string& mount, const std::string& mountRoot, std::string path,
					  std::vector<std::string>& folders) {
		if (mount.empty())
			return;
		// The cgroup's path is the hierarchy's; the mount may show only the
		// part below its top.
		if (mountRoot != "/" && path.compare(0, mountRoot.size(), mountRoot) == 0)
			path = path.substr(mountRoot.size());
		for (;;) {
			folders.push_back(mount + path);
			size_t slash = path.find_last_of('/');
			if (path.empty() || slash == std::string::npos)
				return;
			path.resize(slash);
		}
	};
	CgroupFolders folders;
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
			walkUp(mount2, mountRoot2, path, folders.version2);
			continue;
		}
		for (const std::string& controller : Fields(fields[1], ',')) {
			if (controller == "cpu")
				walkUp(mount1, mountRoot1, path, folders.cpuVersion1);
		}
	}
	return folders;
}

// The processors' worth of time that the CPU quotas of this process's
// cgroups leave it (a container's share: `docker --cpus`), the least of
// its own cgroup's and its ancestors'; 0 for no quota.
int32 CgroupProcessorLimit()
{
	CgroupFolders folders = FindCgroupFolders();
	int32 limit = 0;
	for (bool version2 : {true, false}) {
		for (const std::string& folder : version2 ? folders.version2 : folders.cpuVersion1) {
			int32 quota = QuotaIn(folder, version2);
			if (quota > 0 && (limit == 0 || quota < limit))
				limit = quota;
		}
	}
	return limit;
}

// The value of the line "NAME: VALUE kB" of a /proc file, in bytes; -1 when
// it is not there.
int64 KilobytesLine(const char* path, const std::string& name)
{
	std::ifstream file(path);
	for (std::string line; std::getline(file, line);) {
		if (line.compare(0, name.size(), name) != 0 || line.size() <= name.size()
			|| line[name.size()] != ':')
			continue;
		return std::atoll(line.c_str() + name.size() + 1) * 1024;
	}
	return -1;
}

// What the address space limit leaves: the limit less the size now and the
// stacks of `threads` threads more (each as large as the stack limit).
int64 AddressSpaceLeft(int32 threads)
{
	rlimit limit {};
	if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
		return -1;
	int64 size = KilobytesLine("/proc/self/status", "VmSize");
	if (size < 0)
		return -1;
	constexpr int64 kDefaultStack = 8 * 1024 * 1024;
	rlimit stack {};
	int64 stackSize = getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
		? static_cast<int64>(stack.rlim_cur)
		: kDefaultStack;
	size += static_cast<int64>(std::max<int32>(threads, 0)) * stackSize;
	return std::max<int64>(static_cast<int64>(limit.rlim_cur) - size, 0);
}

// One number in a cgroup's file; -1 for none or "max".
int64 CgroupValue(const std::string& path)
{
	std::ifstream file(path);
	std::string text;
	if (!(file >> text) || text == "max")
		return -1;
	return std::atoll(text.c_str());
}

// What the memory.max of this process's cgroup (version 2) and of those
// above it leave, the least of them; -1 for no limit.
int64 CgroupMemoryLeft()
{
	int64 least = -1;
	for (const std::string& folder : FindCgroupFolders().version2) {
		int64 most = CgroupValue(folder + "/memory.max");
		int64 current = CgroupValue(folder + "/memory.current");
		if (most >= 0) {
			int64 left = std::max<int64>(most - std::max<int64>(current, 0), 0);
			if (least < 0 || left < least)
				least = left;
		}
	}
	return least;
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

int64 BPrivate::MemoryLeftToTake(int32 threads)
{
	int64 least = -1;
	for (int64 left : {AddressSpaceLeft(threads), CgroupMemoryLeft(),
			 KilobytesLine("/proc/meminfo", "MemAvailable")}) {
		if (left >= 0 && (least < 0 || left < least))
			least = left;
	}
	return least;
}
