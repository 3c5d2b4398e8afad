#include <Errors.h>

#include <cstring>

namespace {

// The largest error number the kernel gives (its MAX_ERRNO); a status from
// -1 down to its negation is a negated error number.
constexpr int32_t kLargestErrorNumber = 4095;

} // namespace

const char* status_text(int32_t status)
{
	switch (status) {
		case B_OK:
			return "No error";
		case B_ERROR:
			return "General error";
		case B_NO_INIT:
			return "Not initialised";
		case B_BAD_INDEX:
			return "Index out of range";
		case B_BAD_TYPE:
			return "Wrong type";
		case B_NAME_NOT_FOUND:
			return "Name not found";
		case B_BAD_THREAD_ID:
			return "No such thread";
		case B_MISMATCHED_VALUES:
			return "Mismatched values";
		case B_NOT_SUPPORTED:
			return "Not supported";
		case B_NO_MORE_THREADS:
			return "No more threads can be started";
		case B_FILE_SYSTEM_LOOP:
			return "File system loop detected";
		default:
			break;
	}
	if (status < 0 && status >= -kLargestErrorNumber)
		return strerror(-status);
	return "Unknown error";
}
