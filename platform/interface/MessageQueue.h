#ifndef FOLDTALLY_PLATFORM_INTERFACE_MESSAGE_QUEUE_H
#define FOLDTALLY_PLATFORM_INTERFACE_MESSAGE_QUEUE_H

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include <Message.h>
#include <OS.h>

namespace BPrivate {

// The messages posted to a looper, in order. Any thread may post; the
// looper's thread takes them.
class MessageQueue {
public:
	void Push(std::unique_ptr<BMessage> message);
	// Waits for the next message.
	std::unique_ptr<BMessage> Pop();

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::deque<std::unique_ptr<BMessage>> fMessages;
};

// A lock that its holder may take again, which knows its holder.
class LooperLock {
public:
	void Lock();
	void Unlock();
	void UnlockAll();

private:
	std::mutex fLock;
	std::condition_variable fReleased;
	thread_id fHolder = -1;
	int32 fCount = 0;
};

} // namespace BPrivate

#endif
