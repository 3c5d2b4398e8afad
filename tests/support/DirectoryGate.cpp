/*
 * Blocks threads that open a folder of a given name until the test releases them. The constructor
 * installs an open hook that counts each arriving thread and puts it to sleep; WaitUntilReached
 * watches the count, and Release wakes everyone.
 */
#include "DirectoryGate.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "OpenGate.h"

namespace fixture {

namespace {

struct GateState {
	std::mutex lock;
	std::condition_variable changed;
	bool closed = true;
	int held = 0;
};

// Shared with the hook, which a thread of the listing may still run in
// after the gate is gone.
std::shared_ptr<GateState> sState;

} // namespace

DirectoryGate::DirectoryGate(const std::string& name)
{
	auto state = std::make_shared<GateState>();
	sState = state;
	// The hook holds its own reference to the state, so a later gate can replace sState without
	// affecting threads still inside.
	SetOpenHook([state, name](const char* path) {
		const char* slash = strrchr(path, '/');
		if (name != (slash != nullptr ? slash + 1 : path))
			return;
		std::unique_lock guard(state->lock);
		if (!state->closed)
			return;
		// The count never goes down, so a test that starts waiting late still sees the arrival.
		state->held++;
		state->changed.notify_all();
		state->changed.wait(guard, [&state] { return !state->closed; });
	});
}

DirectoryGate::~DirectoryGate()
{
	// Held threads are let go before the hook is removed.
	Release();
	ClearOpenHook();
}

bool DirectoryGate::WaitUntilReached(std::chrono::seconds timeout)
{
	std::unique_lock guard(sState->lock);
	return sState->changed.wait_for(guard, timeout, [] { return sState->held > 0; });
}

void DirectoryGate::Release()
{
	std::lock_guard guard(sState->lock);
	sState->closed = false;
	sState->changed.notify_all();
}

} // namespace fixture
