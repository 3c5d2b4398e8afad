/*
 * Replaces a file's whole content by writing a temporary file beside it and renaming that over it,
 * so that whoever opens the path finds the old content or the new, not a part.
 */
#include <ReplacedFile.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <Errors.h>

namespace BPrivate {

status_t ReplaceFileContent(const char* path, std::string_view bytes)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	std::string target = path;
	size_t slash = target.rfind('/');
	// Makes the last folder only. The result is ignored, since the folder mostly exists; if it is
	// still missing, mkstemp fails.
	if (slash != std::string::npos && slash > 0)
		mkdir(target.substr(0, slash).c_str(), 0700);
	// In the target's own folder, as rename cannot cross file systems.
	std::string temporary = target + ".XXXXXX";
	int descriptor = mkstemp(temporary.data());
	if (descriptor < 0)
		return B_FROM_POSIX_ERROR(errno);
	status_t status = B_OK;
	for (size_t done = 0; done < bytes.size();) {
		ssize_t written = write(descriptor, bytes.data() + done, bytes.size() - done);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0) {
			status = written < 0 ? B_FROM_POSIX_ERROR(errno) : B_IO_ERROR;
			break;
		}
		done += static_cast<size_t>(written);
	}
	if (close(descriptor) != 0 && status == B_OK)
		status = B_FROM_POSIX_ERROR(errno);
	if (status == B_OK && rename(temporary.c_str(), target.c_str()) != 0)
		status = B_FROM_POSIX_ERROR(errno);
	if (status != B_OK)
		unlink(temporary.c_str());
	return status;
}

} // namespace BPrivate
