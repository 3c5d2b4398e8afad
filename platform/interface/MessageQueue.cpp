/*
 * Passes messages between threads and lets one thread hold a lock repeatedly, each with a mutex
 * held briefly and a condition variable to wait on.
 */
#include "MessageQueue.h"

namespace BPrivate {

void MessageQueue::Push(std::unique_ptr<BMessage> message)
{
	std::lock_guard guard(fLock);
	fMessages.push_back(std::move(message));
	fChanged.notify_one();
}

std::unique_ptr<BMessage> MessageQueue::Pop()
{
	std::unique_lock guard(fLock);
	// The test runs before waiting and after each wake-up, so an earlier push is not missed.
	fChanged.wait(guard, [this] { return !fMessages.empty(); });
	std::unique_ptr<BMessage> message = std::move(fMessages.front());
	fMessages.pop_front();
	return message;
}

void LooperLock::Lock()
{
	thread_id self = find_thread(nullptr);
	std::unique_lock guard(fLock);
	if (fHolder == self) {
		fCount++;
		return;
	}
	fReleased.wait(guard, [this] { return fHolder < 0; });
	fHolder = self;
	fCount = 1;
}

void LooperLock::Unlock()
{
	std::lock_guard guard(fLock);
	if (fHolder != find_thread(nullptr))
		return;
	if (--fCount == 0) {
		fHolder = -1;
		fReleased.notify_one();
	}
}

// Drops all nested holds at once: after three Lock() calls the count goes from 3 to 0.
void LooperLock::UnlockAll()
{
	std::lock_guard guard(fLock);
	if (fHolder != find_thread(nullptr))
		return;
	fCount = 0;
	fHolder = -1;
	fReleased.notify_one();
}

} // namespace BPrivate
