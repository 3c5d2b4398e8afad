#include "DirectoryHandle.h"

#include <climits>
#include <ctime>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace BPrivate {

namespace {

// A directory is opened for reading where it may be read; one that may only
// be searched (mode --x) is opened as a path, enough to look up, stat and
// open what is inside.
constexpr int kReadFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kPathFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// fUsers while the cache closes the handle's descriptor: no lease can start.
constexpr int kClosing = INT_MIN / 2;

// OpenOneLocked found an ancestor closed while it waited.
constexpr status_t kAncestorClosed = B_GENERAL_ERROR_BASE - 1000;

// Never more than this many descriptors, however many are free: enough for
// every thread of a walk and for the folders whose siblings still wait.
constexpr size_t kMostDescriptors = 512;
// Never fewer: one held, one being opened below it.
constexpr size_t kFewestDescriptors = 2;

// How often, and how long, an open that finds no descriptor free and no
// thread to give one back tries again before it fails.
constexpr int kShortageRetries = 20;
constexpr long kShortagePause = 2 * 1000 * 1000; // nanoseconds

struct DescriptorCache {
	std::mutex lock;
	std::condition_variable released;
	std::list<DirectoryHandle*> recent; // open descriptors, most recently used first
	size_t open = 0; // in the list, or being opened
	size_t capacity = 0;
	int opening = 0; // descriptors being opened without the lock
	std::atomic<int> closing {0}; // taken out, not yet closed
	std::atomic<int> waiters {0};
};

// Leases held by the calling thread: when they are all the leases there
// are, waiting for one to be given back would wait for ever. (The library
// is loaded with the program, so its thread-local data may sit in the
// static block, the quickest to reach.)
__attribute__((tls_model("initial-exec"))) thread_local int tPins = 0;

// Whether threads other than the calling one will give descriptors back:
// they hold some of the cache's, are opening one, or are closing some.
// When none will, waiting for a descriptor would wait for ever.
bool OthersWillGiveBack(const DescriptorCache& cache)
{
	if (cache.opening > 0 || cache.closing.load() > 0)
		return true;
	int held = 0;
	for (const DirectoryHandle* handle : cache.recent)
		held += std::max(handle->Users(), 0);
	return held > tPins;
}

// The descriptors this process has open now: /proc lists them; without
// /proc (a chroot), they are probed one by one.
size_t OpenDescriptors(rlim_t limit)
{
	if (DIR* list = opendir("/proc/self/fd")) {
		size_t count = 0;
		while (dirent* item = readdir(list)) {
			if (item->d_name[0] != '.')
				count++;
		}
		closedir(list);
		// The list's own descriptor was counted too.
		return count > 0 ? count - 1 : 0;
	}
	size_t count = 0;
	rlim_t probe = std::min<rlim_t>(limit, 65536);
	for (rlim_t fd = 0; fd < probe; fd++) {
		if (fcntl(static_cast<int>(fd), F_GETFD) != -1)
			count++;
	}
	return count;
}

// What the cache may use: the descriptors that are really free, less a
// reserve for the rest of the process (the output file, the display
// connection, fonts, libraries).
size_t CapacityFromFreeDescriptors()
{
	rlimit limit {};
	rlim_t soft = 1024;
	if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
		soft = limit.rlim_cur;
	size_t used = OpenDescriptors(soft);
	size_t free = soft > used ? static_cast<size_t>(soft) - used : 0;
	size_t reserve = std::max<size_t>(8, free / 8);
	size_t capacity = free > reserve ? free - reserve : 0;
	return std::clamp(capacity, kFewestDescriptors, kMostDescriptors);
}

DescriptorCache& Cache()
{
	static DescriptorCache cache;
	return cache;
}

// Closes a descriptor taken out of the cache, and wakes a thread that waits
// for one to come free.
void CloseTakenDescriptor(int descriptor)
{
	DescriptorCache& cache = Cache();
	close(descriptor);
	if (cache.closing.fetch_sub(1) == 1 && cache.waiters.load() > 0) {
		std::lock_guard guard(cache.lock);
		cache.released.notify_all();
	}
}

// Closes the descriptors taken out of the cache that `descriptors` holds,
// and empties it.
void CloseAll(std::vector<int>& descriptors)
{
	for (int descriptor : descriptors)
		CloseTakenDescriptor(descriptor);
	descriptors.clear();
}

bool IsOutOfDescriptors(int error)
{
	return error == EMFILE || error == ENFILE;
}

int OpenWithFallback(int directory, const char* name, int extraFlags, bool* readable)
{
	int descriptor = openat(directory, name, kReadFlags | extraFlags);
	*readable = descriptor >= 0;
	if (descriptor < 0 && errno == EACCES)
		descriptor = openat(directory, name, kPathFlags | extraFlags);
	return descriptor;
}

} // namespace

int OpenDirectoryPath(const std::string& absolutePath, int flags)
{
	if (absolutePath.size() < PATH_MAX)
		return open(absolutePath.c_str(), flags);

	int current = open("/", kPathFlags);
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
		bool last = absolutePath.find_first_not_of('/', i) == std::string::npos;
		int next = openat(current, part.c_str(), last ? flags : kPathFlags);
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
	// Always under the lock: the cache may be closing this very handle's
	// descriptor in another thread. The descriptor itself is closed after.
	int descriptor;
	{
		std::lock_guard guard(Cache().lock);
		descriptor = TakeDescriptorLocked();
	}
	if (descriptor >= 0)
		CloseTakenDescriptor(descriptor);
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

// Takes a lease without the cache lock when the descriptor is open: the
// count of leases keeps the cache from closing it, and the cache only
// closes a descriptor whose count it can turn from 0 to kClosing.
int DirectoryHandle::TryPin()
{
	int users = fUsers.load();
	while (users >= 0) {
		if (fUsers.compare_exchange_weak(users, users + 1)) {
			int descriptor = fDescriptor.load();
			if (descriptor >= 0) {
				fRecentlyUsed.store(true, std::memory_order_relaxed);
				tPins++;
				return descriptor;
			}
			fUsers--;
			return -1;
		}
	}
	return -1;
}

void DirectoryHandle::Unpin()
{
	DescriptorCache& cache = Cache();
	tPins--;
	if (fUsers.fetch_sub(1) == 1 && cache.waiters.load() > 0) {
		std::lock_guard guard(cache.lock);
		cache.released.notify_all();
	}
}

status_t DirectoryHandle::PinLocked(std::unique_lock<std::mutex>& guard, int* descriptor)
{
	DescriptorCache& cache = Cache();
	if (fDescriptor.load() < 0) {
		status_t status = OpenLocked(guard);
		if (status != B_OK)
			return status;
	}
	// With the lock held the cache closes nothing, so the count is not
	// kClosing here.
	fUsers++;
	tPins++;
	if (fInCache)
		cache.recent.erase(fCachePosition);
	cache.recent.push_front(this);
	fCachePosition = cache.recent.begin();
	fInCache = true;
	*descriptor = fDescriptor.load();
	return B_OK;
}

// Opens this handle's descriptor, and first those of its closed ancestors,
// from the nearest open one down: one step at a time, so that a chain of
// any length needs two descriptors at most.
status_t DirectoryHandle::OpenLocked(std::unique_lock<std::mutex>& guard)
{
	for (;;) {
		std::vector<DirectoryHandle*> closed;
		for (DirectoryHandle* handle = this; handle != nullptr && handle->fDescriptor.load() < 0;
			 handle = handle->fParent.get()) {
			if (handle->fFailure != B_OK)
				return handle->fFailure;
			closed.push_back(handle);
		}
		status_t status = B_OK;
		for (auto it = closed.rbegin(); it != closed.rend() && status == B_OK; ++it)
			status = (*it)->OpenOneLocked(guard);
		// A wait for a descriptor lets other threads run, and one of them
		// may have closed an ancestor on the way: start again from there.
		if (status != kAncestorClosed)
			return status;
	}
}

// Counts as a lease while the lock is held, so that nothing closes the
// parent while a child is opened from it.
void DirectoryHandle::HoldLocked()
{
	fUsers++;
	tPins++;
}

void DirectoryHandle::LetGoLocked()
{
	DescriptorCache& cache = Cache();
	tPins--;
	if (fUsers.fetch_sub(1) == 1 && cache.waiters.load() > 0)
		cache.released.notify_all();
}

// Waits until another thread gives a descriptor back, if one still will.
// The waiter is counted before it looks, and a thread that gives one back
// without the lock looks at the count after it has given it back: so one
// of the two always sees the other, and no wake-up is lost.
void DirectoryHandle::WaitForReleaseLocked(std::unique_lock<std::mutex>& guard)
{
	DescriptorCache& cache = Cache();
	cache.waiters++;
	if (OthersWillGiveBack(cache))
		cache.released.wait(guard);
	cache.waiters--;
}

// Takes idle descriptors from the cache, the least recently used first,
// until it is within `limit`, into `closeLater` (closed once the lock is
// let go); a descriptor used since it was last looked at here gets a
// second chance.
void DirectoryHandle::EvictLocked(size_t limit, std::vector<int>& closeLater)
{
	DescriptorCache& cache = Cache();
	for (int round = 0; round < 2 && cache.open > limit; round++) {
		auto it = cache.recent.end();
		while (cache.open > limit && it != cache.recent.begin()) {
			--it;
			DirectoryHandle* victim = *it;
			if (round == 0 && victim->fRecentlyUsed.exchange(false))
				continue;
			int idle = 0;
			if (!victim->fUsers.compare_exchange_strong(idle, kClosing))
				continue;
			it = cache.recent.erase(it);
			victim->fInCache = false;
			closeLater.push_back(victim->fDescriptor.exchange(-1));
			cache.closing++;
			cache.open--;
			victim->fUsers.store(0);
		}
	}
}

// Opens this handle's descriptor from its parent's, which must be open. The
// system calls run without the lock: a slot of the budget is taken first,
// and the parent is held so that nothing closes it meanwhile.
status_t DirectoryHandle::OpenOneLocked(std::unique_lock<std::mutex>& guard)
{
	DescriptorCache& cache = Cache();
	if (cache.capacity == 0)
		cache.capacity = CapacityFromFreeDescriptors();
	thread_local std::vector<int> closeLater;
	int shortages = 0;

	for (;;) {
		if (fDescriptor.load() >= 0)
			return B_OK;
		if (fFailure != B_OK)
			return fFailure;
		if (fParent != nullptr && fParent->fDescriptor.load() < 0)
			return kAncestorClosed;

		// The parent is held while this is opened from it, so that making
		// room does not close it; it is let go before any wait, since a
		// thread that waits while holding could wait for itself.
		if (fParent != nullptr)
			fParent->HoldLocked();
		closeLater.clear();
		if (cache.open >= cache.capacity)
			EvictLocked(cache.capacity - 1, closeLater);
		if (cache.open >= cache.capacity && OthersWillGiveBack(cache)) {
			// Every descriptor is held; another thread will give one back.
			if (fParent != nullptr)
				fParent->LetGoLocked();
			CloseUnlocked(guard, closeLater);
			WaitForReleaseLocked(guard);
			continue;
		}
		cache.open++;
		cache.opening++;

		guard.unlock();
		CloseAll(closeLater);
		Opening opening;
		opening.descriptor = OpenDescriptor(&opening.readable);
		opening.error = errno;
		if (opening.descriptor >= 0)
			opening.error = ReadIdentity(opening);
		guard.lock();

		cache.open--;
		cache.opening--;
		if (cache.waiters.load() > 0)
			cache.released.notify_all();
		if (opening.descriptor < 0 && IsOutOfDescriptors(opening.error)) {
			// The system has fewer free than the budget assumed (the limit
			// was lowered, or the process opened others since): what the
			// cache holds now is all it may hold. Give one back and try
			// again, or wait for another thread to give one back. The
			// parent is still held here: giving back its descriptor only
			// to open it again would go round for ever.
			size_t before = cache.open;
			cache.capacity = std::max<size_t>(cache.open, 1);
			EvictLocked(cache.open > 0 ? cache.open - 1 : 0, closeLater);
			if (fParent != nullptr)
				fParent->LetGoLocked();
			CloseUnlocked(guard, closeLater);
			if (cache.open < before)
				continue;
			if (OthersWillGiveBack(cache)) {
				WaitForReleaseLocked(guard);
				continue;
			}
			// Code outside the cache takes descriptors for a moment too
			// (the C library reads a file when a thread first allocates):
			// a short shortage is waited out, a lasting one is a failure.
			if (++shortages <= kShortageRetries) {
				guard.unlock();
				timespec pause {0, kShortagePause};
				nanosleep(&pause, nullptr);
				guard.lock();
				continue;
			}
			return B_NO_MORE_FDS;
		}
		if (fParent != nullptr)
			fParent->LetGoLocked();
		if (opening.descriptor < 0)
			return B_FROM_POSIX_ERROR(opening.error);
		status_t status =
			opening.error != 0 ? B_FROM_POSIX_ERROR(opening.error) : CheckIdentityLocked(opening);
		if (status != B_OK || fDescriptor.load() >= 0) {
			// A failure, or another thread opened it first.
			cache.closing++;
			CloseUnlocked(guard, opening.descriptor);
			if (status != B_OK)
				return status;
			continue;
		}
		fReadable = opening.readable;
		fReadBefore = false;
		fDescriptor.store(opening.descriptor);
		cache.open++;
		cache.recent.push_front(this);
		fCachePosition = cache.recent.begin();
		fInCache = true;
		return B_OK;
	}
}

// Closes descriptors taken out of the cache, the lock let go meanwhile.
void DirectoryHandle::CloseUnlocked(std::unique_lock<std::mutex>& guard,
	std::vector<int>& descriptors)
{
	if (descriptors.empty())
		return;
	guard.unlock();
	CloseAll(descriptors);
	guard.lock();
}

void DirectoryHandle::CloseUnlocked(std::unique_lock<std::mutex>& guard, int descriptor)
{
	guard.unlock();
	CloseTakenDescriptor(descriptor);
	guard.lock();
}

int DirectoryHandle::OpenDescriptor(bool* readable)
{
	if (fParent == nullptr) {
		int descriptor = OpenDirectoryPath(fName, kReadFlags);
		*readable = descriptor >= 0;
		if (descriptor < 0 && errno == EACCES)
			descriptor = OpenDirectoryPath(fName, kPathFlags);
		return descriptor;
	}
	// The parent is held open by the caller.
	return OpenWithFallback(fParent->fDescriptor.load(), fName.c_str(), O_NOFOLLOW, readable);
}

// What the newly opened descriptor is: read without the lock.
int DirectoryHandle::ReadIdentity(Opening& opening)
{
	struct statx info {};
	if (statx(opening.descriptor, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO, &info) != 0)
		return errno != 0 ? errno : EIO;
	opening.device = makedev(info.stx_dev_major, info.stx_dev_minor);
	opening.inode = info.stx_ino;
	// A directory can only be its own ancestor through a mount (a bind
	// mount inside itself); where the system cannot say whether this is a
	// mount point, it is taken for one.
	opening.mayBeMountPoint = (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0
		|| (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
	return 0;
}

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
		return fFailure = B_LINK_LIMIT;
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

// Takes the handle's descriptor out of the cache, for the caller to close.
int DirectoryHandle::TakeDescriptorLocked()
{
	DescriptorCache& cache = Cache();
	if (fInCache) {
		cache.recent.erase(fCachePosition);
		fInCache = false;
	}
	int descriptor = fDescriptor.exchange(-1);
	if (descriptor >= 0) {
		cache.open--;
		cache.closing++;
	}
	return descriptor;
}

status_t DirectoryHandle::ReadEntries(DirectoryEntries* entries)
{
	entries->names.clear();
	entries->offsets.clear();
	entries->types.clear();
	// Room for a folder of the common size at once, rather than growing
	// to it step by step.
	entries->names.reserve(4096);
	entries->offsets.reserve(128);
	entries->types.reserve(128);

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
		if (length < 0) {
			// A read error part way leaves the entries read so far, as an
			// iteration that stops early would.
			return entries->offsets.empty() ? B_FROM_POSIX_ERROR(errno) : B_OK;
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
		}
	}
}

DirectoryHandle::Lease::Lease(DirectoryHandle* handle) :
	fHandle(handle)
{
	fDescriptor = fHandle->TryPin();
	if (fDescriptor >= 0) {
		fStatus = B_OK;
		return;
	}
	std::unique_lock guard(Cache().lock);
	fStatus = fHandle->PinLocked(guard, &fDescriptor);
	if (fStatus != B_OK)
		fHandle = nullptr;
}

DirectoryHandle::Lease::~Lease()
{
	if (fHandle != nullptr)
		fHandle->Unpin();
}

} // namespace BPrivate
