#ifndef FOLDTALLY_TESTS_NEXT_OPEN_AT_H
#define FOLDTALLY_TESTS_NEXT_OPEN_AT_H

// For the test code that defines openat itself, to see the opens of the
// code under test: the mode argument, and the openat that would have run
// without it (the C library's, or a sanitizer's in front of it).

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>

namespace fixture {

// The mode that openat was given, when its flags say there is one.
inline mode_t OpenModeOf(int flags, va_list arguments)
{
	if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
		return static_cast<mode_t>(va_arg(arguments, int));
	return 0;
}

inline int NextOpenAt(int directory, const char* path, int flags, mode_t mode)
{
	using OpenAt = int (*)(int, const char*, int, ...);
	static OpenAt next = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
	return next(directory, path, flags, mode);
}

} // namespace fixture

#endif
