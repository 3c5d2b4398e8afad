#include "DirectoryHandle.h"

#include <climits>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace BPrivate {

namespace {

// Handles are O_PATH descriptors: enough to look up, stat and open what is
// inside, and they need no read permission on the directory itself.
constexpr int kOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

struct DescriptorCache {
	std::recursive_mutex lock;
	std::list<DirectoryHandle*> recent;	// most recently used first
	size_t open = 0;
	size_t capacity = 0;
};

// A quarter of the soft descriptor limit in force leaves the rest of the
// process (the output file, the display connection, libraries) ample room.
size_t CapacityForLimit()
{
	rlimit limit {};
	rlim_t soft = 1024;
	if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
		soft = limit.rlim_cur;
	return std::clamp<size_t>(soft / 4, 4, 256);
}

DescriptorCache& Cache()
{
	static DescriptorCache cache;
	if (cache.capacity == 0)
		cache.capacity = CapacityForLimit();
	return cache;
}

bool IsOutOfDescriptors(int error)
{
	return error == EMFILE || error == ENFILE;
}

} // namespace

int OpenDirectoryPath(const std::string& absolutePath)
{
	if (absolutePath.size() < PATH_MAX)
		return open(absolutePath.c_str(), kOpenFlags);

	int current = open("/", kOpenFlags);
	size_t i = 0;
	while (current >= 0 && i < absolutePath.size()) {
		while (i < absolutePath.size() && absolutePath[i] == '/')
			i++;
		size_t end = absolutePath.find('/', i);
		if (end == std::string::npos)
			end = absolutePath.size();
		if (end == i)
			break;
		std::string part = absolutePath.substr(i, end - i);
		i = end;
		int next = openat(current, part.c_str(), kOpenFlags);
		int error = errno;
		close(current);
		errno = error;
		current = next;
	}
	return current;
}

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
	std::lock_guard guard(Cache().lock);
	CloseLocked();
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

status_t DirectoryHandle::AcquireLocked(int* descriptor)
{
	DescriptorCache& cache = Cache();
	if (fDescriptor < 0) {
		status_t status = OpenLocked();
		if (status != B_OK)
			return status;
	}
	fPins++;
	if (fInCache)
		cache.recent.erase(fCachePosition);
	cache.recent.push_front(this);
	fCachePosition = cache.recent.begin();
	fInCache = true;
	*descriptor = fDescriptor;
	return B_OK;
}

// The descriptor limit may have been lowered since the budget was set: take
// the one in force, and give back what is idle so that an open can be tried
// once more.
void DirectoryHandle::MakeRoomLocked()
{
	DescriptorCache& cache = Cache();
	cache.capacity = std::min(cache.capacity, CapacityForLimit());
	if (cache.open > 0)
		cache.capacity = std::min(cache.capacity, std::max<size_t>(cache.open / 2, 4));
	EvictLocked();
}

int DirectoryHandle::OpenForReading()
{
	std::lock_guard guard(Cache().lock);
	int descriptor = OpenForReadingLocked();
	if (descriptor < 0 && IsOutOfDescriptors(errno)) {
		MakeRoomLocked();
		descriptor = OpenForReadingLocked();
	}
	return descriptor;
}

int DirectoryHandle::OpenForReadingLocked()
{
	int handle = -1;
	status_t status = AcquireLocked(&handle);
	if (status != B_OK) {
		errno = -status;
		return -1;
	}
	int descriptor = openat(handle, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	int error = errno;
	struct stat info {};
	if (descriptor < 0 && error == EACCES) {
		// Reading the entries needs only read permission, but "." is
		// looked up inside the directory, which needs search permission
		// too: open it from where it sits instead, and make sure that is
		// still the same directory.
		descriptor = OpenFromAboveLocked(O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
		error = errno;
		if (descriptor >= 0
			&& (fstat(descriptor, &info) != 0 || info.st_dev != fDevice || info.st_ino != fInode)) {
			close(descriptor);
			descriptor = -1;
			error = ENOENT;
		}
	}
	ReleaseLocked();
	errno = error;
	return descriptor;
}

int DirectoryHandle::OpenFromAboveLocked(int flags)
{
	if (fParent == nullptr) {
		if (fName.size() >= PATH_MAX) {
			errno = ENAMETOOLONG;
			return -1;
		}
		return open(fName.c_str(), flags & ~O_NOFOLLOW);
	}
	int parentDescriptor = -1;
	status_t status = fParent->AcquireLocked(&parentDescriptor);
	if (status != B_OK) {
		errno = -status;
		return -1;
	}
	int descriptor = openat(parentDescriptor, fName.c_str(), flags);
	int error = errno;
	fParent->ReleaseLocked();
	errno = error;
	return descriptor;
}

int DirectoryHandle::OpenDescriptorLocked()
{
	if (fParent == nullptr)
		return OpenDirectoryPath(fName);
	return OpenFromAboveLocked(kOpenFlags | O_NOFOLLOW);
}

void DirectoryHandle::ReleaseLocked()
{
	fPins--;
	EvictLocked();
}

// Gives back descriptors beyond the budget, least recently used first.
void DirectoryHandle::EvictLocked()
{
	DescriptorCache& cache = Cache();
	auto it = cache.recent.end();
	while (cache.open > cache.capacity && it != cache.recent.begin()) {
		--it;
		DirectoryHandle* victim = *it;
		if (victim->fPins > 0)
			continue;
		it = cache.recent.erase(it);
		victim->fInCache = false;
		victim->CloseLocked();
	}
}

status_t DirectoryHandle::OpenLocked()
{
	if (fFailure != B_OK)
		return fFailure;

	int descriptor = OpenDescriptorLocked();
	if (descriptor < 0 && IsOutOfDescriptors(errno)) {
		MakeRoomLocked();
		descriptor = OpenDescriptorLocked();
	}
	if (descriptor < 0)
		return B_FROM_POSIX_ERROR(errno);

	struct stat info {};
	if (fstat(descriptor, &info) != 0) {
		int error = errno;
		close(descriptor);
		return B_FROM_POSIX_ERROR(error);
	}
	if (fIdentityKnown && (info.st_dev != fDevice || info.st_ino != fInode)) {
		// Something else now stands where this directory was.
		close(descriptor);
		fFailure = B_ENTRY_NOT_FOUND;
		return fFailure;
	}
	if (!fIdentityKnown && IsOwnAncestor(info.st_dev, info.st_ino)) {
		// A directory mounted inside itself would make the walk endless.
		close(descriptor);
		fFailure = B_LINK_LIMIT;
		return fFailure;
	}
	fDevice = info.st_dev;
	fInode = info.st_ino;
	fIdentityKnown = true;
	fDescriptor = descriptor;
	Cache().open++;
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

void DirectoryHandle::CloseLocked()
{
	DescriptorCache& cache = Cache();
	if (fInCache) {
		cache.recent.erase(fCachePosition);
		fInCache = false;
	}
	if (fDescriptor >= 0) {
		close(fDescriptor);
		fDescriptor = -1;
		cache.open--;
	}
}

DirectoryHandle::Lease::Lease(DirectoryHandle* handle)
	:
	fHandle(handle)
{
	std::lock_guard guard(Cache().lock);
	fStatus = fHandle->AcquireLocked(&fDescriptor);
	if (fStatus != B_OK)
		fHandle = nullptr;
}

DirectoryHandle::Lease::~Lease()
{
	if (fHandle == nullptr)
		return;
	std::lock_guard guard(Cache().lock);
	fHandle->ReleaseLocked();
}

} // namespace BPrivate
