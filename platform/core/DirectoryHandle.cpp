#include "DirectoryHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include "LongPath.h"

namespace BPrivate {

namespace {

// A directory is opened for reading where it may be read; one that may only
// be searched (mode --x) is opened as a path, enough to look up, stat and
// open what is inside.
constexpr int kReadFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kPathFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

int OpenWithFallback(int directory, const char* name, int extraFlags, bool* readable)
{
	int descriptor = openat(directory, name, kReadFlags | extraFlags);
	*readable = descriptor >= 0;
	if (descriptor < 0 && errno == EACCES)
		descriptor = openat(directory, name, kPathFlags | extraFlags);
	return descriptor;
}

} // namespace

std::shared_ptr<DirectoryHandle> DirectoryHandle::ForPath(const std::string& absolutePath)
{
	std::shared_ptr<DirectoryHandle> handle(new DirectoryHandle);
	handle->fName = absolutePath;
	return handle;
}

std::shared_ptr<DirectoryHandle> DirectoryHandle::ForChild(
	const std::shared_ptr<DirectoryHandle>& parent, const std::string& name)
{
	std::shared_ptr<DirectoryHandle> handle(new DirectoryHandle);
	handle->fParent = parent;
	handle->fName = name;
	return handle;
}

DirectoryHandle::~DirectoryHandle()
{
	DescriptorCache::Shared().Forget(*this);
}

status_t DirectoryHandle::Open()
{
	Lease lease(this);
	return lease.Status();
}

std::string DirectoryHandle::Path() const
{
	if (fParent == nullptr)
		return fName;
	// Walk up without recursion: a deep tree has a long chain of parents.
	std::vector<const DirectoryHandle*> chain;
	const DirectoryHandle* handle = this;
	size_t length = 0;
	while (handle->fParent != nullptr) {
		chain.push_back(handle);
		length += handle->fName.size() + 1;
		handle = handle->fParent.get();
	}
	std::string path = handle->fName;
	if (path == "/")
		path.clear();
	path.reserve(path.size() + length);
	for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
		path += '/';
		path += (*it)->fName;
	}
	return path.empty() ? std::string("/") : path;
}

DirectoryHandle::Opening DirectoryHandle::OpenUnlocked() const
{
	Opening opening;
	opening.descriptor = OpenDescriptor(&opening.readable);
	if (opening.descriptor < 0) {
		opening.error = errno;
		return opening;
	}
	struct statx info {};
	if (statx(opening.descriptor, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO, &info) != 0) {
		opening.error = errno != 0 ? errno : EIO;
		return opening;
	}
	opening.device = makedev(info.stx_dev_major, info.stx_dev_minor);
	opening.inode = info.stx_ino;
	// A directory can only be its own ancestor through a mount (a bind
	// mount inside itself); where the system cannot say whether this is a
	// mount point, it is taken for one.
	opening.mayBeMountPoint = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0
		|| (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
	return opening;
}

int DirectoryHandle::OpenDescriptor(bool* readable) const
{
	if (fParent == nullptr) {
		int descriptor = OpenDirectoryPath(fName, kReadFlags);
		*readable = descriptor >= 0;
		if (descriptor < 0 && errno == EACCES)
			descriptor = OpenDirectoryPath(fName, kPathFlags);
		return descriptor;
	}
	// The parent is held open by the caller.
	return OpenWithFallback(fParent->fSlot.descriptor.load(), fName.c_str(), O_NOFOLLOW, readable);
}

// A reopened directory must be the one it was; a new one must not be one of
// its own ancestors.
status_t DirectoryHandle::CheckIdentityLocked(const Opening& opening)
{
	if (fIdentityKnown) {
		if (opening.device == fDevice && opening.inode == fInode)
			return B_OK;
		// Something else now stands where this directory was.
		return fFailure = B_ENTRY_NOT_FOUND;
	}
	// Only there are the ancestors searched.
	if (opening.mayBeMountPoint && IsOwnAncestor(opening.device, opening.inode))
		return fFailure = B_FILE_SYSTEM_LOOP;
	fDevice = opening.device;
	fInode = opening.inode;
	fIdentityKnown = true;
	return B_OK;
}

bool DirectoryHandle::IsOwnAncestor(dev_t device, ino_t inode) const
{
	for (const DirectoryHandle* up = fParent.get(); up != nullptr; up = up->fParent.get()) {
		if (up->fIdentityKnown && up->fDevice == device && up->fInode == inode)
			return true;
	}
	return false;
}

} // namespace BPrivate
