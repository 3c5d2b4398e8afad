#ifndef FOLDTALLY_PLATFORM_LOOPER_H
#define FOLDTALLY_PLATFORM_LOOPER_H

#include <atomic>
#include <memory>

#include <Handler.h>
#include <OS.h>
#include <SupportDefs.h>

class BMessage;

namespace BPrivate {
class MessageQueue;
class LooperLock;
} // namespace BPrivate

// A thread that handles the messages posted to it, one at a time, each
// while holding the looper's lock.
class BLooper : public BHandler {
public:
	BLooper(const char* name = nullptr);
	~BLooper() override;

	// Queues a copy of `message` (or a message with no fields); the looper's
	// thread hands it to DispatchMessage.
	status_t PostMessage(uint32 what);
	status_t PostMessage(BMessage* message);

	// Handles B_QUIT_REQUESTED (QuitRequested(), then Quit() when it agrees)
	// and hands every other message to the target's MessageReceived.
	virtual void DispatchMessage(BMessage* message, BHandler* target);
	virtual bool QuitRequested();

	// Starts the looper's thread; returns its id.
	virtual thread_id Run();
	// From the looper's thread: deletes the looper and ends the thread, never
	// returning. From any other thread (which should hold the lock): has the
	// looper's thread do so and waits until it has; a looper whose thread
	// does not run is deleted at once.
	virtual void Quit();

	// Exclusive access from any thread; the lock may be taken again by the
	// thread that holds it, and is held once per Lock().
	bool Lock();
	void Unlock();

	thread_id Thread() const;

protected:
	// Runs the message loop in the calling thread until the looper is told
	// to stop (used by the application, whose loop runs in main's thread).
	void RunLoop();
	// Ends RunLoop() once the current message is handled; a spawned
	// looper thread then ends with `exitValue`.
	void StopLoop(status_t exitValue = B_OK);
	bool IsLoopThread() const;
	// Releases every hold of the calling thread on the lock.
	void ReleaseAllLocks();

private:
	static status_t LoopThreadEntry(void* looper);

	std::unique_ptr<BPrivate::MessageQueue> fQueue;
	std::unique_ptr<BPrivate::LooperLock> fLock;
	thread_id fThread = -1;
	bool fStopRequested = false;
	status_t fExitValue = B_OK;
	// Whether a thread runs the message loop; written by that thread.
	std::atomic<bool> fLooping {false};
};

#endif
