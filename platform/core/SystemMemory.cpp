#include <SystemMemory.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace BPrivate {

namespace {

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
	std::string mount;
	std::string mountRoot;
	std::ifstream mounts("/proc/self/mountinfo");
	for (std::string line; std::getline(mounts, line);) {
		std::istringstream fields(line);
		std::string field;
		std::string root;
		std::string point;
		for (int i = 0; i < 5 && fields >> field; i++) {
			if (i == 3)
				root = field;
			else if (i == 4)
				point = field;
		}
		while (fields >> field && field != "-") {
		}
		if (fields >> field && field == "cgroup2") {
			mount = point;
			mountRoot = root;
			break;
		}
	}
	if (mount.empty())
		return -1;
	std::string path;
	std::ifstream groups("/proc/self/cgroup");
	for (std::string line; std::getline(groups, line);) {
		if (line.compare(0, 3, "0::") == 0) {
			path = line.substr(3);
			break;
		}
	}
	if (path.empty())
		return -1;
	// The mount may show only the part below the hierarchy's top.
	if (mountRoot != "/" && path.compare(0, mountRoot.size(), mountRoot) == 0)
		path = path.substr(mountRoot.size());
	int64 least = -1;
	for (;;) {
		std::string folder = mount + path;
		int64 most = CgroupValue(folder + "/memory.max");
		int64 current = CgroupValue(folder + "/memory.current");
		if (most >= 0) {
			int64 left = std::max<int64>(most - std::max<int64>(current, 0), 0);
			if (least < 0 || left < least)
				least = left;
		}
		size_t slash = path.find_last_of('/');
		if (path.empty() || path == "/" || slash == std::string::npos)
			break;
		path.resize(slash);
	}
	return least;
}

} // namespace

int64 MemoryLeftToTake(int32 threads)
{
	int64 least = -1;
	for (int64 left : {AddressSpaceLeft(threads), CgroupMemoryLeft(),
			 KilobytesLine("/proc/meminfo", "MemAvailable")}) {
		if (left >= 0 && (least < 0 || left < least))
			least = left;
	}
	return least;
}

} // namespace BPrivate
