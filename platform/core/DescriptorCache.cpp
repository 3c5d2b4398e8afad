#include "DescriptorCache.h"

#include <climits>
#include <ctime>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "DescriptorBudget.h"
#include "DirectoryHandle.h"

namespace BPrivate {

namespace {

// A slot's count of users while the cache closes its descriptor.
constexpr int kClosing = INT_MIN / 2;

// OpenOneLocked found an ancestor closed while it waited. Never returned
// from the cache: a value of its own, above the platform's codes and below
// every negated error number.
constexpr status_t kAncestorClosed = B_GENERAL_ERROR_BASE + 0x1000;

// How often, and how long, an open that finds no descriptor free and no
// thread to give one back tries again before it fails.
constexpr int kShortageRetries = 20;
constexpr long kShortagePause = 2 * 1000 * 1000; // nanoseconds

bool IsOutOfDescriptors(int error)
{
	return error == EMFILE || error == ENFILE;
}

} // namespace

__attribute__((tls_model("initial-exec"))) thread_local int DescriptorCache::sThreadPins = 0;

DescriptorCache& DescriptorCache::Shared()
{
	static DescriptorCache cache;
	return cache;
}

status_t DescriptorCache::Pin(DirectoryHandle& handle, int* descriptor)
{
	*descriptor = TryPin(handle);
	if (*descriptor >= 0)
		return B_OK;
	Guard guard(fLock);
	return PinLocked(guard, handle, descriptor);
}

// Takes a lease without the lock when the descriptor is open: the count of
// leases keeps the cache from closing it, and the cache only closes a
// descriptor whose count it can turn from 0 to kClosing.
int DescriptorCache::TryPin(DirectoryHandle& handle)
{
	DescriptorSlot& slot = handle.fSlot;
	int users = slot.users.load();
	while (users >= 0) {
		if (slot.users.compare_exchange_weak(users, users + 1)) {
			int descriptor = slot.descriptor.load();
			if (descriptor >= 0) {
				slot.recentlyUsed.store(true, std::memory_order_relaxed);
				sThreadPins++;
				return descriptor;
			}
			slot.users--;
			return -1;
		}
	}
	return -1;
}

void DescriptorCache::Unpin(DirectoryHandle& handle)
{
	sThreadPins--;
	if (handle.fSlot.users.fetch_sub(1) == 1 && fWaiters.load() > 0) {
		std::lock_guard guard(fLock);
		fReleased.notify_all();
	}
}

void DescriptorCache::Forget(DirectoryHandle& handle)
{
	// Always under the lock: the cache may be closing this very handle's
	// descriptor in another thread. The descriptor itself is closed after.
	int descriptor;
	{
		std::lock_guard guard(fLock);
		descriptor = TakeDescriptorLocked(handle);
	}
	if (descriptor >= 0)
		CloseTaken(descriptor);
}

status_t DescriptorCache::PinLocked(Guard& guard, DirectoryHandle& handle, int* descriptor)
{
	if (handle.fSlot.descriptor.load() < 0) {
		status_t status = OpenLocked(guard, handle);
		if (status != B_OK)
			return status;
	}
	// With the lock held the cache closes nothing, so the count is not
	// kClosing here.
	handle.fSlot.users++;
	sThreadPins++;
	MoveToFrontLocked(handle);
	*descriptor = handle.fSlot.descriptor.load();
	return B_OK;
}

// Opens the handle's descriptor, and first those of its closed ancestors,
// from the nearest open one down: one step at a time, so that a chain of
// any length needs two descriptors at most.
status_t DescriptorCache::OpenLocked(Guard& guard, DirectoryHandle& handle)
{
	for (;;) {
		std::vector<DirectoryHandle*> closed;
		for (DirectoryHandle* up = &handle; up != nullptr && up->fSlot.descriptor.load() < 0;
			 up = up->fParent.get()) {
			if (up->fFailure != B_OK)
				return up->fFailure;
			closed.push_back(up);
		}
		status_t status = B_OK;
		for (auto it = closed.rbegin(); it != closed.rend() && status == B_OK; ++it)
			status = OpenOneLocked(guard, **it);
		// A wait for a descriptor lets other threads run, and one of them
		// may have closed an ancestor on the way: start again from there.
		if (status != kAncestorClosed)
			return status;
	}
}

// Counts as a lease while the lock is held, so that nothing closes the
// parent while a child is opened from it.
void DescriptorCache::HoldLocked(DirectoryHandle& handle)
{
	handle.fSlot.users++;
	sThreadPins++;
}

void DescriptorCache::LetGoLocked(DirectoryHandle& handle)
{
	sThreadPins--;
	if (handle.fSlot.users.fetch_sub(1) == 1 && fWaiters.load() > 0)
		fReleased.notify_all();
}

void DescriptorCache::MoveToFrontLocked(DirectoryHandle& handle)
{
	DescriptorSlot& slot = handle.fSlot;
	if (slot.inCache)
		fRecent.erase(slot.position);
	fRecent.push_front(&handle);
	slot.position = fRecent.begin();
	slot.inCache = true;
}

// Whether threads other than the calling one will give descriptors back:
// they hold some of the cache's, are opening one, or are closing some.
// When none will, waiting for a descriptor would wait for ever.
bool DescriptorCache::OthersWillGiveBackLocked() const
{
	if (fOpening > 0 || fClosing.load() > 0)
		return true;
	int held = 0;
	for (const DirectoryHandle* handle : fRecent)
		held += std::max(handle->Users(), 0);
	return held > sThreadPins;
}

// Waits until another thread gives a descriptor back, if one still will.
// The waiter is counted before it looks, and a thread that gives one back
// without the lock looks at the count after it has given it back: so one
// of the two always sees the other, and no wake-up is lost.
void DescriptorCache::WaitForReleaseLocked(Guard& guard)
{
	fWaiters++;
	if (OthersWillGiveBackLocked())
		fReleased.wait(guard);
	fWaiters--;
}

// Takes idle descriptors from the cache, the least recently used first,
// until it is within `limit`, into `closeLater` (closed once the lock is
// let go); a descriptor used since it was last looked at here gets a
// second chance.
void DescriptorCache::EvictLocked(size_t limit, std::vector<int>& closeLater)
{
	for (int round = 0; round < 2 && fOpen > limit; round++) {
		auto it = fRecent.end();
		while (fOpen > limit && it != fRecent.begin()) {
			--it;
			DescriptorSlot& victim = (*it)->fSlot;
			if (round == 0 && victim.recentlyUsed.exchange(false))
				continue;
			int idle = 0;
			if (!victim.users.compare_exchange_strong(idle, kClosing))
				continue;
			it = fRecent.erase(it);
			victim.inCache = false;
			closeLater.push_back(victim.descriptor.exchange(-1));
			fClosing++;
			fOpen--;
			victim.users.store(0);
		}
	}
}

// Opens the handle's descriptor from its parent's, which must be open. The
// system calls run without the lock: a slot of the budget is taken first,
// and the parent is held so that nothing closes it meanwhile.
status_t DescriptorCache::OpenOneLocked(Guard& guard, DirectoryHandle& handle)
{
	if (fCapacity == 0)
		fCapacity = DescriptorBudget();
	thread_local std::vector<int> closeLater;
	int shortages = 0;
	DirectoryHandle* parent = handle.fParent.get();

	for (;;) {
		if (handle.fSlot.descriptor.load() >= 0)
			return B_OK;
		if (handle.fFailure != B_OK)
			return handle.fFailure;
		if (parent != nullptr && parent->fSlot.descriptor.load() < 0)
			return kAncestorClosed;

		// The parent is held while this is opened from it, so that making
		// room does not close it; it is let go before any wait, since a
		// thread that waits while holding could wait for itself.
		if (parent != nullptr)
			HoldLocked(*parent);
		closeLater.clear();
		if (fOpen >= fCapacity)
			EvictLocked(fCapacity - 1, closeLater);
		if (fOpen >= fCapacity && OthersWillGiveBackLocked()) {
			// Every descriptor is held; another thread will give one back.
			if (parent != nullptr)
				LetGoLocked(*parent);
			CloseUnlocked(guard, closeLater);
			WaitForReleaseLocked(guard);
			continue;
		}
		fOpen++;
		fOpening++;

		guard.unlock();
		CloseAll(closeLater);
		DirectoryHandle::Opening opening = handle.OpenUnlocked();
		guard.lock();

		fOpen--;
		fOpening--;
		if (fWaiters.load() > 0)
			fReleased.notify_all();
		if (opening.descriptor < 0 && IsOutOfDescriptors(opening.error)) {
			// The system has fewer free than the budget assumed (the limit
			// was lowered, or the process opened others since): what the
			// cache holds now is all it may hold. Give one back and try
			// again, or wait for another thread to give one back. The
			// parent is still held here: giving back its descriptor only
			// to open it again would go round for ever.
			size_t before = fOpen;
			fCapacity = std::max<size_t>(fOpen, 1);
			EvictLocked(fOpen > 0 ? fOpen - 1 : 0, closeLater);
			if (parent != nullptr)
				LetGoLocked(*parent);
			CloseUnlocked(guard, closeLater);
			if (fOpen < before)
				continue;
			if (OthersWillGiveBackLocked()) {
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
		if (parent != nullptr)
			LetGoLocked(*parent);
		if (opening.descriptor < 0)
			return B_FROM_POSIX_ERROR(opening.error);
		status_t status = opening.error != 0 ? B_FROM_POSIX_ERROR(opening.error)
											 : handle.CheckIdentityLocked(opening);
		if (status != B_OK || handle.fSlot.descriptor.load() >= 0) {
			// A failure, or another thread opened it first.
			fClosing++;
			CloseUnlocked(guard, opening.descriptor);
			if (status != B_OK)
				return status;
			continue;
		}
		handle.fReadable = opening.readable;
		handle.fReadBefore = false;
		handle.fSlot.descriptor.store(opening.descriptor);
		fOpen++;
		MoveToFrontLocked(handle);
		return B_OK;
	}
}

// Takes the handle's descriptor out of the cache, for the caller to close.
int DescriptorCache::TakeDescriptorLocked(DirectoryHandle& handle)
{
	DescriptorSlot& slot = handle.fSlot;
	if (slot.inCache) {
		fRecent.erase(slot.position);
		slot.inCache = false;
	}
	int descriptor = slot.descriptor.exchange(-1);
	if (descriptor >= 0) {
		fOpen--;
		fClosing++;
	}
	return descriptor;
}

// Closes descriptors taken out of the cache, the lock let go meanwhile.
void DescriptorCache::CloseUnlocked(Guard& guard, std::vector<int>& descriptors)
{
	if (descriptors.empty())
		return;
	guard.unlock();
	CloseAll(descriptors);
	guard.lock();
}

void DescriptorCache::CloseUnlocked(Guard& guard, int descriptor)
{
	guard.unlock();
	CloseTaken(descriptor);
	guard.lock();
}

// Closes a descriptor taken out of the cache, and wakes a thread that waits
// for one to come free.
void DescriptorCache::CloseTaken(int descriptor)
{
	close(descriptor);
	if (fClosing.fetch_sub(1) == 1 && fWaiters.load() > 0) {
		std::lock_guard guard(fLock);
		fReleased.notify_all();
	}
}

// Closes the descriptors taken out of the cache that `descriptors` holds,
// and empties it.
void DescriptorCache::CloseAll(std::vector<int>& descriptors)
{
	for (int descriptor : descriptors)
		CloseTaken(descriptor);
	descriptors.clear();
}

DirectoryHandle::Lease::Lease(DirectoryHandle* handle) :
	fHandle(handle)
{
	fStatus = DescriptorCache::Shared().Pin(*fHandle, &fDescriptor);
	if (fStatus != B_OK) {
		fHandle = nullptr;
		fDescriptor = -1;
	}
}

DirectoryHandle::Lease::~Lease()
{
	if (fHandle != nullptr)
		DescriptorCache::Shared().Unpin(*fHandle);
}

} // namespace BPrivate
