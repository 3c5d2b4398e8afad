// The interface kit's settings for tests (InterfaceTestHooks.h): kept here,
// in a library that only test programs link, and read by the kit.

#include "InterfaceTestHooks.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace BPrivate {

namespace {

std::mutex sScreenLock;
std::optional<BRect> sScreenFrame;
BRect sScreenFrameCopy;
std::atomic<bool> sOffscreen {false};
std::atomic<uint32> sScaleForgotten {0};

} // namespace

void SetMainScreenFrameForTesting(const BRect* frame)
{
	std::lock_guard guard(sScreenLock);
	if (frame == nullptr)
		sScreenFrame.reset();
	else
		sScreenFrame = *frame;
}

void SetOffscreenWindowsForTesting(bool offscreen)
{
	sOffscreen = offscreen;
}

void ForgetDisplayScaleForTesting()
{
	sScaleForgotten++;
}

namespace TestHooks {

const BRect* MainScreenFrame()
{
	std::lock_guard guard(sScreenLock);
	if (!sScreenFrame)
		return nullptr;
	sScreenFrameCopy = *sScreenFrame;
	return &sScreenFrameCopy;
}

bool OffscreenWindows()
{
	return sOffscreen;
}

uint32 DisplayScaleForgotten()
{
	return sScaleForgotten;
}

} // namespace TestHooks

} // namespace BPrivate
