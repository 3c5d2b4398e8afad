/*
 * Keeps one hook for the whole process behind a lock and calls it from a replacement openat, which
 * then passes the open on to the next definition of that function.
 */
#include "OpenGate.h"

#include "NextOpenAt.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <memory>
#include <mutex>

namespace fixture {

namespace {

std::mutex sHookLock;
std::shared_ptr<std::function<void(const char*)>> sHook;

// Hands out a shared pointer so that the hook runs outside the lock: it may wait or clear the
// hook, and the function object lives until the call is over.
std::shared_ptr<std::function<void(const char*)>> CurrentHook()
{
	std::lock_guard guard(sHookLock);
	return sHook;
}

} // namespace

void SetOpenHook(std::function<void(const char* name)> hook)
{
	std::lock_guard guard(sHookLock);
	sHook = std::make_shared<std::function<void(const char*)>>(std::move(hook));
}

void ClearOpenHook()
{
	std::lock_guard guard(sHookLock);
	sHook.reset();
}

} // namespace fixture

extern "C" int openat(int directory, const char* path, int flags, ...)
{
	va_list arguments;
	va_start(arguments, flags);
	mode_t mode = fixture::OpenModeOf(flags, arguments);
	va_end(arguments);
	// What the hook itself opens (to change the tree) does not call it again.
	thread_local bool inHook = false;
	if (directory != AT_FDCWD && !inHook) {
		if (auto hook = fixture::CurrentHook()) {
			inHook = true;
			(*hook)(path);
			inHook = false;
		}
	}
	return fixture::NextOpenAt(directory, path, flags, mode);
}
