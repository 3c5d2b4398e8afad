// A library to preload into a program under test: the program's open of an
// entry named $FOLDTALLY_STALL_AT (relative to a folder) waits until the
// file $FOLDTALLY_STALL_UNTIL exists, so that a test can act on the program
// while it is in the middle of its work, whatever the machine's speed.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "NextOpenAt.h"

extern "C" int openat(int directory, const char* path, int flags, ...)
{
	va_list arguments;
	va_start(arguments, flags);
	mode_t mode = fixture::OpenModeOf(flags, arguments);
	va_end(arguments);
	const char* stallAt = getenv("FOLDTALLY_STALL_AT");
	const char* until = getenv("FOLDTALLY_STALL_UNTIL");
	if (directory != AT_FDCWD && stallAt != nullptr && until != nullptr
		&& strcmp(path, stallAt) == 0) {
		struct stat info;
		timespec pause {0, 10 * 1000 * 1000};
		while (stat(until, &info) != 0)
			nanosleep(&pause, nullptr);
	}
	return fixture::NextOpenAt(directory, path, flags, mode);
}
