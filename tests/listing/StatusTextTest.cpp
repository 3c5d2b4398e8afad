// The words of a status: a failure of the system keeps its error number's
// own text, and the platform's own codes can never be taken for one.

#include <gtest/gtest.h>

#include <Errors.h>
#include <SupportDefs.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct StatusCase {
	status_t status;
	const char* text;
};

// What the walk (opening, reading and looking at folders, on local disks
// and network file systems), the writer (making, filling and closing the
// output) and the launcher (starting the add-on, its thread and the
// editor) can meet, with the words a user reads.
const std::vector<StatusCase> kSystemFailures = {
	// The walk.
	{B_NOT_ALLOWED, "Operation not permitted"},
	{B_PERMISSION_DENIED, "Permission denied"},
	{B_ENTRY_NOT_FOUND, "No such file or directory"},
	{B_NOT_A_DIRECTORY, "Not a directory"},
	{B_LINK_LIMIT, "Too many levels of symbolic links"},
	{B_NAME_TOO_LONG, "File name too long"},
	{B_IO_ERROR, "Input/output error"},
	{B_NO_MORE_FDS, "Too many open files"},
	{-ENFILE, "Too many open files in system"},
	{B_NO_MEMORY, "Cannot allocate memory"},
	{-ESTALE, "Stale file handle"},
	{-EOVERFLOW, "Value too large for defined data type"},
	{-ENOTCONN, "Transport endpoint is not connected"},
	{-ETIMEDOUT, "Connection timed out"},
	{-EHOSTDOWN, "Host is down"},
	{-EUCLEAN, "Structure needs cleaning"},
	{B_FILE_ERROR, "Bad file descriptor"},
	{B_BUSY, "Device or resource busy"},
	// The writer.
	{B_DEVICE_FULL, "No space left on device"},
	{-EDQUOT, "Disk quota exceeded"},
	{-EROFS, "Read-only file system"},
	{-EFBIG, "File too large"},
	{B_IS_A_DIRECTORY, "Is a directory"},
	{B_FILE_EXISTS, "File exists"},
	{-ETXTBSY, "Text file busy"},
	{-EPIPE, "Broken pipe"},
	{-EINTR, "Interrupted system call"},
	// The launcher.
	{-ENOEXEC, "Exec format error"},
	{-E2BIG, "Argument list too long"},
	{-EAGAIN, "Resource temporarily unavailable"},
	{B_BAD_VALUE, "Invalid argument"},
	{B_UNSUPPORTED, "Operation not supported"},
	{B_CANCELED, "Operation canceled"},
};

// The platform's own codes, which no error number stands for.
const std::vector<StatusCase> kPlatformCodes = {
	{B_ERROR, "General error"},
	{B_NO_INIT, "Not initialised"},
	{B_BAD_INDEX, "Index out of range"},
	{B_BAD_TYPE, "Wrong type"},
	{B_NAME_NOT_FOUND, "Name not found"},
	{B_BAD_THREAD_ID, "No such thread"},
	{B_MISMATCHED_VALUES, "Mismatched values"},
	{B_NOT_SUPPORTED, "Not supported"},
	{B_NO_MORE_THREADS, "No more threads can be started"},
	{B_FILE_SYSTEM_LOOP, "File system loop detected"},
};

TEST(StatusText, EverySystemFailureKeepsItsOwnWords)
{
	for (const StatusCase& failure : kSystemFailures) {
		SCOPED_TRACE(std::to_string(failure.status));
		EXPECT_STREQ(status_text(failure.status), failure.text);
	}
}

TEST(StatusText, EveryPlatformCodeHasWordsOfItsOwn)
{
	for (const StatusCase& code : kPlatformCodes) {
		SCOPED_TRACE(std::to_string(code.status));
		EXPECT_STREQ(status_text(code.status), code.text);
	}
	EXPECT_STREQ(status_text(B_OK), "No error");
}

// No negated error number the kernel can give (up to 4095) is one of the
// platform's codes, and no code's words are an error number's.
TEST(StatusText, NoPlatformCodeIsANegatedErrorNumber)
{
	for (const StatusCase& code : kPlatformCodes) {
		SCOPED_TRACE(code.text);
		EXPECT_LT(code.status, -4095);
		for (int error = 1; error <= 4095; error++) {
			EXPECT_NE(B_FROM_POSIX_ERROR(error), code.status);
			EXPECT_STRNE(strerror(error), code.text) << error;
		}
		for (const StatusCase& other : kPlatformCodes) {
			if (&other != &code) {
				EXPECT_NE(other.status, code.status);
			}
		}
	}
}

TEST(StatusText, ACodeOfNobodysIsUnknown)
{
	EXPECT_STREQ(status_text(B_GENERAL_ERROR_BASE + 0x7fff), "Unknown error");
	EXPECT_STREQ(status_text(12345), "Unknown error");
}

} // namespace
