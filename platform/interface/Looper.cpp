#include <Looper.h>

#include <AppDefs.h>
#include <Message.h>

#include "MessageQueue.h"

namespace {

// Asks a looper's own thread to quit, for Quit() called elsewhere.
constexpr uint32 kQuitLooper = '_fql';

} // namespace

BLooper::BLooper(const char* name) :
	BHandler(name),
	fQueue(std::make_unique<BPrivate::MessageQueue>()),
	fLock(std::make_unique<BPrivate::LooperLock>())
{
}

BLooper::~BLooper() = default;

status_t BLooper::PostMessage(uint32 what)
{
	BMessage message(what);
	return PostMessage(&message);
}

status_t BLooper::PostMessage(BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	fQueue->Push(std::make_unique<BMessage>(*message));
	return B_OK;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* target)
{
	switch (message->what) {
		case B_QUIT_REQUESTED:
			if (QuitRequested())
				Quit();
			break;
		case kQuitLooper:
			Quit();
			break;
		default:
			(target != nullptr ? target : this)->MessageReceived(message);
			break;
	}
}

bool BLooper::QuitRequested()
{
	return true;
}

thread_id BLooper::Run()
{
	if (fThread >= 0)
		return fThread;
	thread_id thread = spawn_thread(LoopThreadEntry, Name()[0] != '\0' ? Name() : "looper",
		B_NORMAL_PRIORITY, this);
	if (thread < 0)
		return thread;
	fThread = thread;
	fLooping = true;
	resume_thread(thread);
	return thread;
}

void BLooper::Quit()
{
	if (IsLoopThread()) {
		// Nothing below may touch the looper: it is gone, and the thread's
		// stack unwinds without returning here.
		ReleaseAllLocks();
		delete this;
		exit_thread(B_OK);
	}
	if (!fLooping) {
		ReleaseAllLocks();
		delete this;
		return;
	}
	thread_id thread = fThread;
	PostMessage(kQuitLooper);
	ReleaseAllLocks();
	status_t exitValue;
	wait_for_thread(thread, &exitValue);
}

bool BLooper::Lock()
{
	fLock->Lock();
	return true;
}

void BLooper::Unlock()
{
	fLock->Unlock();
}

thread_id BLooper::Thread() const
{
	return fThread;
}

void BLooper::RunLoop()
{
	if (fThread < 0)
		fThread = find_thread(nullptr);
	fLooping = true;
	fStopRequested = false;
	while (!fStopRequested) {
		// Plain calls rather than a guard object: a handler may quit, which
		// deletes the looper and unwinds this frame with the lock gone.
		std::unique_ptr<BMessage> message = fQueue->Pop();
		Lock();
		DispatchMessage(message.get(), this);
		Unlock();
	}
	fLooping = false;
}

void BLooper::StopLoop(status_t exitValue)
{
	fStopRequested = true;
	fExitValue = exitValue;
}

bool BLooper::IsLoopThread() const
{
	return fLooping && fThread >= 0 && fThread == find_thread(nullptr);
}

void BLooper::ReleaseAllLocks()
{
	fLock->UnlockAll();
}

status_t BLooper::LoopThreadEntry(void* looper)
{
	auto* self = static_cast<BLooper*>(looper);
	self->RunLoop();
	return self->fExitValue;
}
