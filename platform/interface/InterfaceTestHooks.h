#ifndef FOLDTALLY_PLATFORM_INTERFACE_TEST_HOOKS_H
#define FOLDTALLY_PLATFORM_INTERFACE_TEST_HOOKS_H

#include <Rect.h>
#include <SupportDefs.h>

// Settings that let the tests run the interface kit without a display.
//
// The tests set them through the hooks library (foldtally_interface_test_hooks,
// tests/support/InterfaceTestHooks.cpp), which only test programs link. The
// kit reads them through the functions of TestHooks, to which it refers
// weakly: in a program without the hooks library (the launcher, the add-on
// file) they are absent, the kit asks the display as usual, and the kit
// itself holds no entry point for tests.
namespace BPrivate {

// BScreen(B_MAIN_SCREEN_ID).Frame() returns `frame` from now on; null
// restores the real screen.
void SetMainScreenFrameForTesting(const BRect* frame);

// When on, Show() runs a window's thread and message loop as usual but puts
// nothing on screen, so no display is needed.
void SetOffscreenWindowsForTesting(bool offscreen);

// Has the next DisplayScale() ask the desktop again.
void ForgetDisplayScaleForTesting();

// The settings as the hooks library keeps them.
namespace TestHooks {

[[gnu::weak]] const BRect* MainScreenFrame();
[[gnu::weak]] bool OffscreenWindows();
// How many times the scale was forgotten.
[[gnu::weak]] uint32 DisplayScaleForgotten();

} // namespace TestHooks

// What the kit reads: the settings where a test program made them, else
// what holds without them. Hidden, so that no library exports them.
[[gnu::visibility("hidden")]] inline const BRect* MainScreenFrameForTesting()
{
	return TestHooks::MainScreenFrame != nullptr ? TestHooks::MainScreenFrame() : nullptr;
}

[[gnu::visibility("hidden")]] inline bool OffscreenWindowsForTesting()
{
	return TestHooks::OffscreenWindows != nullptr && TestHooks::OffscreenWindows();
}

[[gnu::visibility("hidden")]] inline uint32 DisplayScaleForgottenForTesting()
{
	return TestHooks::DisplayScaleForgotten != nullptr ? TestHooks::DisplayScaleForgotten() : 0;
}

} // namespace BPrivate

#endif
