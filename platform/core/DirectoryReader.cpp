// The reader of a directory's entries, with getdents64 on the handle's
// descriptor.

#include "DirectoryHandle.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace BPrivate {

status_t DirectoryHandle::ReadEntries(DirectoryEntries* entries)
{
	entries->names.clear();
	entries->offsets.clear();
	entries->types.clear();
	entries->nodes.clear();
	// Room for a folder of the common size at once, rather than growing
	// to it step by step.
	entries->names.reserve(4096);
	entries->offsets.reserve(128);
	entries->types.reserve(128);
	entries->nodes.reserve(128);

	Lease lease(this);
	if (lease.Status() != B_OK)
		return lease.Status();
	if (!fReadable)
		return B_PERMISSION_DENIED;

	std::lock_guard guard(fReadLock);
	int descriptor = lease.Descriptor();
	if (fReadBefore && lseek(descriptor, 0, SEEK_SET) != 0)
		return B_FROM_POSIX_ERROR(errno);
	fReadBefore = true;

	// One buffer a thread, large enough that most folders take one call.
	constexpr size_t kBufferSize = 128 * 1024;
	thread_local std::unique_ptr<char[]> buffer(new char[kBufferSize]);
	for (;;) {
		long length = syscall(SYS_getdents64, descriptor, buffer.get(), kBufferSize);
		if (length < 0 && errno == EINTR)
			continue;
		if (length < 0) {
			// A read error part way (a failing disk, a network file system
			// gone) fails the whole reading: the entries read so far are
			// not the folder, and a listing of them would look complete.
			int error = errno;
			entries->names.clear();
			entries->offsets.clear();
			entries->types.clear();
			entries->nodes.clear();
			return B_FROM_POSIX_ERROR(error != 0 ? error : EIO);
		}
		if (length == 0)
			return B_OK;
		for (long at = 0; at < length;) {
			auto* item = reinterpret_cast<dirent64*>(buffer.get() + at);
			at += item->d_reclen;
			const char* name = item->d_name;
			if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
				continue;
			size_t nameLength = strlen(name);
			entries->offsets.push_back(static_cast<uint32>(entries->names.size()));
			entries->names.insert(entries->names.end(), name, name + nameLength + 1);
			entries->types.push_back(item->d_type);
			entries->nodes.push_back(static_cast<ino_t>(item->d_ino));
		}
	}
}

} // namespace BPrivate
