/*
 * Opens a file by path or by directory entry and reads it through one POSIX descriptor, turning
 * errno values into status codes. Both SetTo() forms first drop the old file, then open the new
 * one and hand the descriptor to Adopt(), which refuses directories. The outcome stays in fStatus
 * for InitCheck(), since the constructors cannot return it. The reads and the stat calls test
 * fDescriptor instead, which is -1 whenever no file is held.
 */
#include <File.h>

#include <Entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DirectoryHandle.h"
#include "EntryArgument.h"

namespace {

int OpenFlags(uint32 openMode)
{
	int flags = O_CLOEXEC;
	// The two low bits hold one access mode, not separate flags, so they are compared as a number;
	// a value that matches neither case opens for reading.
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

// Reads `size` bytes into `buffer` with `readSome(into, room, done)` (a
// read or pread of at most `room` bytes, `done` of them read so far), again
// where a signal interrupts it or it reads part: the count read, short only
// at the end of the file, or the error.
template <typename ReadSome>
ssize_t ReadWhole(void* buffer, size_t size, ReadSome readSome)
{
	size_t done = 0;
	while (done < size) {
		// The pointer and the room move with `done`: after 30 of 100 bytes, the next call gets
		// buffer + 30 and room for 70.
		ssize_t result = readSome(static_cast<char*>(buffer) + done, size - done, done);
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

} // namespace

BFile::BFile(const char* path, uint32 openMode)
{
	SetTo(path, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode)
{
	SetTo(entry, openMode);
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
	return Adopt(descriptor);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
	Unset();
	if (status_t status = BPrivate::CheckEntryArgument(entry); status != B_OK)
		return fStatus = status;
	if (entry->fParent == nullptr)
		return fStatus = B_IS_A_DIRECTORY;
	BPrivate::DirectoryHandle::Lease lease = entry->fParent->Acquire();
	if (lease.Status() != B_OK)
		return fStatus = lease.Status();
	// The name is resolved against the parent's descriptor. O_NOFOLLOW makes a symbolic link fail
	// instead of opening its target, and O_NONBLOCK keeps the open of a FIFO for reading from
	// waiting for a writer.
	int descriptor = openat(lease.Descriptor(), entry->fName.c_str(),
		OpenFlags(openMode) | O_NOFOLLOW | O_NONBLOCK, 0666);
	if (descriptor < 0)
		return fStatus = B_FROM_POSIX_ERROR(errno);
	return Adopt(descriptor);
}

// Keeps an open descriptor, unless it is a directory's.
status_t BFile::Adopt(int descriptor)
{
	struct stat info {};
	// Opening a directory read-only succeeds, so the type can only be checked afterwards; the
	// descriptor is closed here because fDescriptor does not own it yet.
	if (fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
		close(descriptor);
		return fStatus = B_IS_A_DIRECTORY;
	}
	fDescriptor = descriptor;
	return fStatus = B_OK;
}

void BFile::Unset()
{
	if (fDescriptor >= 0)
		close(fDescriptor);
	// With -1 stored, a repeated Unset(), such as the destructor's, closes nothing twice.
	fDescriptor = -1;
	fStatus = B_NO_INIT;
}

status_t BFile::InitCheck() const
{
	return fStatus;
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (fDescriptor < 0)
		return B_FILE_ERROR;
	return ReadWhole(buffer, size, [&](char* into, size_t room, size_t done) {
		// pread() leaves the file offset alone, so each round must add `done` itself: position 100
		// with 30 bytes read continues at 130.
		return pread(fDescriptor, into, room, position + static_cast<off_t>(done));
	});
}

ssize_t BFile::Read(void* buffer, size_t size)
{
	if (fDescriptor < 0)
		return B_FILE_ERROR;
	// read() advances the descriptor's own offset, so `done` is not needed.
	return ReadWhole(buffer, size,
		[&](char* into, size_t room, size_t) { return read(fDescriptor, into, room); });
}

status_t BFile::GetStat(struct stat* stat) const
{
	if (stat == nullptr)
		return B_BAD_VALUE;
	if (fDescriptor < 0)
		return B_FILE_ERROR;
	if (fstat(fDescriptor, stat) != 0)
		return B_FROM_POSIX_ERROR(errno);
	return B_OK;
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
