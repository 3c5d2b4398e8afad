#include "SystemFacts.h"

#include <OS.h>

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
