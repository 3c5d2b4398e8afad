/*
 * Keeps data in a temporary file without a name, whose space the kernel frees once the descriptor
 * is closed. Open comes first; Write then goes on at the descriptor's own offset, while Read keeps
 * its place in fReadAt and uses pread, so neither moves the other.
 */
#include <SpillFile.h>

#include <Errors.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace BPrivate {

SpillFile::~SpillFile()
{
	if (fDescriptor >= 0)
		close(fDescriptor);
}

status_t SpillFile::Open()
{
	const char* folder = getenv("TMPDIR");
	std::string path = folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
	fDescriptor = open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
	if (fDescriptor < 0) {
		// A file system without O_TMPFILE: a named file, unnamed at once.
		std::string pattern = path + "/.foldtally-spill-XXXXXX";
		std::vector<char> name(pattern.begin(), pattern.end());
		name.push_back('\0');
		fDescriptor = mkostemp(name.data(), O_CLOEXEC);
		if (fDescriptor < 0)
			return LastErrorStatus();
		unlink(name.data());
	}
	fReadAt = 0;
	return B_OK;
}

status_t SpillFile::Write(const void* data, size_t length)
{
	const char* bytes = static_cast<const char*>(data);
	while (length > 0) {
		// A write that returns 0 sets no errno; cleared, an older error is not reported for it.
		errno = 0;
		ssize_t written = write(fDescriptor, bytes, length);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			return LastErrorStatus();
		bytes += written;
		length -= static_cast<size_t>(written);
	}
	return B_OK;
}

// May give less than asked: of 10 bytes, reads of 8 give 8, 2, then 0. An error leaves the place
// as it was.
ssize_t SpillFile::Read(void* data, size_t length)
{
	ssize_t read = ReadAt(data, length, fReadAt);
	if (read > 0)
		fReadAt += read;
	return read;
}

ssize_t SpillFile::ReadAt(void* data, size_t length, off_t offset) const
{
	for (;;) {
		ssize_t read = pread(fDescriptor, data, length, offset);
		if (read < 0 && errno == EINTR)
			continue;
		if (read < 0)
			return LastErrorStatus();
		return read;
	}
}

} // namespace BPrivate
