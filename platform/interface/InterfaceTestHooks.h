#ifndef FOLDTALLY_PLATFORM_INTERFACE_TEST_HOOKS_H
#define FOLDTALLY_PLATFORM_INTERFACE_TEST_HOOKS_H

#include <Rect.h>

// Settings that let the tests run the interface kit without a display.
namespace BPrivate {

// BScreen(B_MAIN_SCREEN_ID).Frame() returns `frame` from now on; null
// restores the real screen.
void SetMainScreenFrameForTesting(const BRect* frame);
const BRect* MainScreenFrameForTesting();

// When on, Show() runs a window's thread and message loop as usual but puts
// nothing on screen, so no display is needed.
void SetOffscreenWindowsForTesting(bool offscreen);
bool OffscreenWindowsForTesting();

} // namespace BPrivate

#endif
