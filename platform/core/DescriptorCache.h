#ifndef FOLDTALLY_PLATFORM_DESCRIPTOR_CACHE_H
#define FOLDTALLY_PLATFORM_DESCRIPTOR_CACHE_H

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <vector>

#include <SupportDefs.h>

namespace BPrivate {

class DirectoryHandle;

// What the cache keeps of each handle: its descriptor and its place among
// the open ones. Only the cache changes it.
struct DescriptorSlot {
	// Leases in force; DescriptorCache's kClosing while the cache closes
	// the descriptor, so that no lease can start meanwhile.
	std::atomic<int> users {0};
	std::atomic<int> descriptor {-1};
	std::atomic<bool> recentlyUsed {false};
	std::list<DirectoryHandle*>::iterator position;
	bool inCache = false;
};

// The one cache of open descriptors that every DirectoryHandle draws from
// (DirectoryHandle.h says what it promises). It keeps at most its budget
// open (DescriptorBudget()); when the budget is spent it closes the least
// recently used descriptor that no lease holds, waits for another thread
// to give one back, or, when no other thread will, tries beyond the budget
// and fails with B_NO_MORE_FDS when the system has none left.
//
// The lock-free rule: a lease on a descriptor that is open takes no lock.
// It counts itself in the slot's `users` with a compare-and-swap from any
// count that is not negative, and the cache only closes a descriptor whose
// count it can turn from 0 to kClosing. So the threads of a walk look at the
// entries of one folder side by side, and only opening, closing and waiting
// take the lock. A thread that gives a descriptor back without the lock
// looks at the count of waiters after it has given it back, and a waiter is
// counted before it looks: one of the two always sees the other.
class DescriptorCache {
public:
	static DescriptorCache& Shared();

	// Holds the handle's descriptor open, opening it first (and its closed
	// ancestors) where it is closed. On B_OK *descriptor is the descriptor,
	// to be given back with Unpin().
	status_t Pin(DirectoryHandle& handle, int* descriptor);
	void Unpin(DirectoryHandle& handle);
	// Takes the handle's descriptor out of the cache and closes it; for a
	// handle that goes away.
	void Forget(DirectoryHandle& handle);

private:
	using Guard = std::unique_lock<std::mutex>;

	DescriptorCache() = default;

	int TryPin(DirectoryHandle& handle);

	// The following run with the lock held (`guard`).
	status_t PinLocked(Guard& guard, DirectoryHandle& handle, int* descriptor);
	status_t OpenLocked(Guard& guard, DirectoryHandle& handle);
	status_t OpenOneLocked(Guard& guard, DirectoryHandle& handle);
	void HoldLocked(DirectoryHandle& handle);
	void LetGoLocked(DirectoryHandle& handle);
	void MoveToFrontLocked(DirectoryHandle& handle);
	void EvictLocked(size_t limit, std::vector<int>& closeLater);
	void WaitForReleaseLocked(Guard& guard);
	bool OthersWillGiveBackLocked() const;
	int TakeDescriptorLocked(DirectoryHandle& handle);
	void CloseUnlocked(Guard& guard, std::vector<int>& descriptors);
	void CloseUnlocked(Guard& guard, int descriptor);

	void CloseTaken(int descriptor);
	void CloseAll(std::vector<int>& descriptors);

	std::mutex fLock;
	std::condition_variable fReleased;
	std::list<DirectoryHandle*> fRecent; // open descriptors, most recently used first
	size_t fOpen = 0; // in the list, or being opened
	size_t fCapacity = 0; // 0 until the budget is first needed
	int fOpening = 0; // descriptors being opened without the lock
	std::atomic<int> fClosing {0}; // taken out, not yet closed
	std::atomic<int> fWaiters {0};

	// Leases held by the calling thread: when they are all the leases there
	// are, waiting for one to be given back would wait for ever. (The
	// library is loaded with the program, so its thread-local data may sit
	// in the static block, the quickest to reach.)
	__attribute__((tls_model("initial-exec"))) static thread_local int sThreadPins;
};

} // namespace BPrivate

#endif
