/*
 * Keeps two process-wide settings for tests, a screen frame behind a mutex and an atomic offscreen
 * flag.
 */
#include "InterfaceTestHooks.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace BPrivate {

namespace {

std::mutex sScreenLock;
std::optional<BRect> sScreenFrame;
BRect sScreenFrameCopy;
std::atomic<bool> sOffscreen{false};

} // namespace

void SetMainScreenFrameForTesting(const BRect* frame)
{
	std::lock_guard guard(sScreenLock);
	if (frame == nullptr)
		sScreenFrame.reset();
	else
		sScreenFrame = *frame;
}

const BRect* MainScreenFrameForTesting()
{
	std::lock_guard guard(sScreenLock);
	if (!sScreenFrame)
		return nullptr;
	// The caller's pointer is to this copy, so it outlives a reset, but the next call that finds a
	// frame overwrites it.
	sScreenFrameCopy = *sScreenFrame;
	return &sScreenFrameCopy;
}

void SetOffscreenWindowsForTesting(bool offscreen)
{
	sOffscreen = offscreen;
}

bool OffscreenWindowsForTesting()
{
	return sOffscreen;
}

} // namespace BPrivate
