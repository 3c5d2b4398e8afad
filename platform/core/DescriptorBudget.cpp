#include "DescriptorBudget.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

namespace BPrivate {

namespace {

// Never more than this many descriptors, however many are free: enough for
// every thread of a walk and for the folders whose siblings still wait.
constexpr size_t kMostDescriptors = 512;
// Never fewer: one held, one being opened below it.
constexpr size_t kFewestDescriptors = 2;

// The descriptors this process has open now: /proc lists them; without
// /proc (a chroot), they are probed one by one.
size_t OpenDescriptors(rlim_t limit)
{
	if (DIR* list = opendir("/proc/self/fd")) {
		size_t count = 0;
		errno = 0;
		while (dirent* item = readdir(list)) {
			if (item->d_name[0] != '.')
				count++;
		}
		bool complete = errno == 0;
		closedir(list);
		// The list's own descriptor was counted too. A list that could
		// not be read to its end says too few: probe instead.
		if (complete)
			return count > 0 ? count - 1 : 0;
	}
	size_t count = 0;
	rlim_t probe = std::min<rlim_t>(limit, 65536);
	for (rlim_t fd = 0; fd < probe; fd++) {
		if (fcntl(static_cast<int>(fd), F_GETFD) != -1)
			count++;
	}
	return count;
}

} // namespace

// The reserve is kept for the output file, the display connection, fonts
// and libraries.
size_t DescriptorBudget()
{
	rlimit limit {};
	rlim_t soft = 1024;
	if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
		soft = limit.rlim_cur;
	size_t used = OpenDescriptors(soft);
	size_t free = soft > used ? static_cast<size_t>(soft) - used : 0;
	size_t reserve = std::max<size_t>(8, free / 8);
	size_t capacity = free > reserve ? free - reserve : 0;
	return std::clamp(capacity, kFewestDescriptors, kMostDescriptors);
}

} // namespace BPrivate
