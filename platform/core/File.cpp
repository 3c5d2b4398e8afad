#include <File.h>

#include <Entry.h>
#include <Path.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int OpenFlags(uint32 openMode)
{
	int flags = O_CLOEXEC;
	switch (openMode & 0x3) {
		case B_WRITE_ONLY:
			flags |= O_WRONLY;
			break;
		case B_READ_WRITE:
			flags |= O_RDWR;
			break;
		default:
			flags |= O_RDONLY;
			break;
	}
	if (openMode & B_CREATE_FILE)
		flags |= O_CREAT;
	if (openMode & B_ERASE_FILE)
		flags |= O_TRUNC;
	if (openMode & B_FAIL_IF_EXISTS)
		flags |= O_EXCL;
	if (openMode & B_OPEN_AT_END)
		flags |= O_APPEND;
	return flags;
}

} // namespace

BFile::BFile() = default;

BFile::BFile(const char* path, uint32 openMode)
{
	SetTo(path, openMode);
}

BFile::BFile(const entry_ref* ref, uint32 openMode)
{
	SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode)
{
	SetTo(entry, openMode);
}

BFile::BFile(BFile&& other) noexcept
	:
	fDescriptor(other.fDescriptor),
	fMode(other.fMode),
	fStatus(other.fStatus)
{
	other.fDescriptor = -1;
	other.fStatus = B_NO_INIT;
}

BFile& BFile::operator=(BFile&& other) noexcept
{
	if (this != &other) {
		Unset();
		fDescriptor = other.fDescriptor;
		fMode = other.fMode;
		fStatus = other.fStatus;
		other.fDescriptor = -1;
		other.fStatus = B_NO_INIT;
	}
	return *this;
}

BFile::~BFile()
{
	Unset();
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
	Unset();
	if (path == nullptr || path[0] == '\0')
		return fStatus = B_ENTRY_NOT_FOUND;
	int descriptor = open(path, OpenFlags(openMode), 0666);
	if (descriptor < 0)
		return fStatus = B_FROM_POSIX_ERROR(errno);
	struct stat info {};
	if (fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
		close(descriptor);
		return fStatus = B_IS_A_DIRECTORY;
	}
	fDescriptor = descriptor;
	fMode = openMode;
	return fStatus = B_OK;
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
	BPath path(ref);
	if (path.InitCheck() != B_OK) {
		Unset();
		return fStatus = path.InitCheck();
	}
	return SetTo(path.Path(), openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
	if (entry == nullptr) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	BPath path;
	status_t status = entry->GetPath(&path);
	if (status != B_OK) {
		Unset();
		return fStatus = status;
	}
	return SetTo(path.Path(), openMode);
}

void BFile::Unset()
{
	if (fDescriptor >= 0)
		close(fDescriptor);
	fDescriptor = -1;
	fMode = 0;
	fStatus = B_NO_INIT;
}

status_t BFile::InitCheck() const
{
	return fStatus;
}

ssize_t BFile::Read(void* buffer, size_t size)
{
	if (fDescriptor < 0)
		return B_FILE_ERROR;
	ssize_t result;
	do
		result = read(fDescriptor, buffer, size);
	while (result < 0 && errno == EINTR);
	return result < 0 ? B_FROM_POSIX_ERROR(errno) : result;
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (fDescriptor < 0)
		return B_FILE_ERROR;
	size_t done = 0;
	while (done < size) {
		ssize_t result = pread(fDescriptor, static_cast<char*>(buffer) + done, size - done,
			position + static_cast<off_t>(done));
		if (result < 0 && errno == EINTR)
			continue;
		if (result < 0)
			return B_FROM_POSIX_ERROR(errno);
		if (result == 0)
			break;
		done += static_cast<size_t>(result);
	}
	return static_cast<ssize_t>(done);
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
	if (fDescriptor < 0)
		return B_FILE_ERROR;
	size_t done = 0;
	while (done < size) {
		ssize_t result = write(fDescriptor, static_cast<const char*>(buffer) + done, size - done);
		if (result < 0 && errno == EINTR)
			continue;
		if (result < 0)
			return B_FROM_POSIX_ERROR(errno);
		done += static_cast<size_t>(result);
	}
	return static_cast<ssize_t>(done);
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fDescriptor < 0)
		return B_FILE_ERROR;
	size_t done = 0;
	while (done < size) {
		ssize_t result = pwrite(fDescriptor, static_cast<const char*>(buffer) + done, size - done,
			position + static_cast<off_t>(done));
		if (result < 0 && errno == EINTR)
			continue;
		if (result < 0)
			return B_FROM_POSIX_ERROR(errno);
		done += static_cast<size_t>(result);
	}
	return static_cast<ssize_t>(done);
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
	if (fDescriptor < 0)
		return B_FILE_ERROR;
	off_t result = lseek(fDescriptor, position, static_cast<int>(seekMode));
	return result < 0 ? B_FROM_POSIX_ERROR(errno) : result;
}

off_t BFile::Position() const
{
	if (fDescriptor < 0)
		return B_FILE_ERROR;
	off_t result = lseek(fDescriptor, 0, SEEK_CUR);
	return result < 0 ? B_FROM_POSIX_ERROR(errno) : result;
}

status_t BFile::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	if (fDescriptor < 0)
		return B_FILE_ERROR;
	struct stat info {};
	if (fstat(fDescriptor, &info) != 0)
		return B_FROM_POSIX_ERROR(errno);
	*size = info.st_size;
	return B_OK;
}

status_t BFile::SetSize(off_t size)
{
	if (fDescriptor < 0)
		return B_FILE_ERROR;
	return ftruncate(fDescriptor, size) == 0 ? B_OK : B_FROM_POSIX_ERROR(errno);
}

bool BFile::IsReadable() const
{
	return fDescriptor >= 0 && (fMode & 0x3) != B_WRITE_ONLY;
}

bool BFile::IsWritable() const
{
	return fDescriptor >= 0 && (fMode & 0x3) != B_READ_ONLY;
}
