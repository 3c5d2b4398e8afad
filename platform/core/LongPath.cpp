/*
 * Opens a directory by a path that may exceed the system's limit, by stepping down from the root
 * with one descriptor at a time.
 */
#include "LongPath.h"

#include <climits>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace BPrivate {

namespace {

// The folders on the way are only looked up in, never read.
constexpr int kSearchFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

} // namespace

int OpenDirectoryPath(const std::string& absolutePath, int flags)
{
	// PATH_MAX counts the terminating null, hence less than and not equal.
	if (absolutePath.size() < PATH_MAX)
		return open(absolutePath.c_str(), flags);

	int current = open("/", kSearchFlags);
	size_t i = 0;
	while (current >= 0 && i < absolutePath.size()) {
		while (i < absolutePath.size() && absolutePath[i] == '/')
			i++;
		size_t end = absolutePath.find('/', i);
		if (end == std::string::npos)
			end = absolutePath.size();
		if (end == i)
			break;
		std::string part = absolutePath.substr(i, end - i);
		i = end;
		// Trailing slashes do not count: in "/a/b//" the part b is the last, and so gets the
		// caller's flags.
		bool last = absolutePath.find_first_not_of('/', i) == std::string::npos;
		int next = openat(current, part.c_str(), last ? flags : kSearchFlags);
		// close() may change errno, and the caller needs the one from openat().
		int error = errno;
		close(current);
		errno = error;
		current = next;
	}
	return current;
}

} // namespace BPrivate
