// A library to preload into a program under test: the program's open of an
// entry named $FOLDTALLY_STALL_AT (relative to a folder) waits until the
// file $FOLDTALLY_STALL_UNTIL exists, so that a test can act on the program
// while it is in the middle of its work, whatever the machine's speed.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

extern "C" int openat(int directory, const char* path, int flags, ...)
{
	using OpenAt = int (*)(int, const char*, int, ...);
	static OpenAt realOpenAt = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
	mode_t mode = 0;
	if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
		va_list arguments;
		va_start(arguments, flags);
		mode = static_cast<mode_t>(va_arg(arguments, int));
		va_end(arguments);
	}
	const char* stallAt = getenv("FOLDTALLY_STALL_AT");
	const char* until = getenv("FOLDTALLY_STALL_UNTIL");
	if (directory != AT_FDCWD && stallAt != nullptr && until != nullptr
		&& strcmp(path, stallAt) == 0) {
		struct stat info;
		timespec pause {0, 10 * 1000 * 1000};
		while (stat(until, &info) != 0)
			nanosleep(&pause, nullptr);
	}
	return realOpenAt(directory, path, flags, mode);
}
