#ifndef FOLDTALLY_PLATFORM_ERRORS_H
#define FOLDTALLY_PLATFORM_ERRORS_H

#include <cerrno>
#include <cstdint>

// Status codes. On this platform an error status is the negated C library
// error number, so that every failure of the file system keeps its reason.
// The platform's own codes, which have no error number, lie far below any
// negated error number (the kernel's reach 4095 at most), from
// B_GENERAL_ERROR_BASE up, so that no code can be taken for another and each
// one keeps its own text.
enum : int32_t {
	B_OK = 0,
	B_NO_ERROR = 0,

	B_GENERAL_ERROR_BASE = INT32_MIN,
	B_ERROR = B_GENERAL_ERROR_BASE + 1,
	B_NO_INIT = B_GENERAL_ERROR_BASE + 2,
	B_BAD_INDEX = B_GENERAL_ERROR_BASE + 3,
	B_BAD_TYPE = B_GENERAL_ERROR_BASE + 4,
	B_NAME_NOT_FOUND = B_GENERAL_ERROR_BASE + 5,
	B_BAD_THREAD_ID = B_GENERAL_ERROR_BASE + 6,
	B_MISMATCHED_VALUES = B_GENERAL_ERROR_BASE + 7,
	B_NOT_SUPPORTED = B_GENERAL_ERROR_BASE + 8,
	B_NO_MORE_THREADS = B_GENERAL_ERROR_BASE + 9,
	// A directory met again below itself, through a mount (a folder bound
	// inside itself): no link is involved, unlike B_LINK_LIMIT.
	B_FILE_SYSTEM_LOOP = B_GENERAL_ERROR_BASE + 10,

	B_NO_MEMORY = -ENOMEM,
	B_BAD_VALUE = -EINVAL,
	B_IO_ERROR = -EIO,
	B_PERMISSION_DENIED = -EACCES,
	B_NOT_ALLOWED = -EPERM,
	B_BUSY = -EBUSY,
	B_ENTRY_NOT_FOUND = -ENOENT,
	B_FILE_EXISTS = -EEXIST,
	B_NAME_TOO_LONG = -ENAMETOOLONG,
	B_NOT_A_DIRECTORY = -ENOTDIR,
	B_IS_A_DIRECTORY = -EISDIR,
	B_DEVICE_FULL = -ENOSPC,
	B_LINK_LIMIT = -ELOOP,
	B_NO_MORE_FDS = -EMFILE,
	B_FILE_ERROR = -EBADF,
	B_UNSUPPORTED = -ENOTSUP,
	B_CANCELED = -ECANCELED,
};

// The status for the C library error number `error` (errno).
inline int32_t B_FROM_POSIX_ERROR(int error)
{
	return error == 0 ? B_OK : -error;
}

namespace BPrivate {

// The status of the C library call that just failed: its errno, or EIO for
// one that failed without setting it (a write that took fewer bytes).
inline int32_t LastErrorStatus()
{
	return B_FROM_POSIX_ERROR(errno != 0 ? errno : EIO);
}

} // namespace BPrivate

// A short English text for a status, as strerror gives for error numbers.
const char* status_text(int32_t status);

#endif
