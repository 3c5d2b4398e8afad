#include <Screen.h>

#include <X11/Xlib.h>

#include <cmath>

#include "DisplayScale.h"
#include "InterfaceTestHooks.h"

// The screen is asked for through a connection of its own, opened and
// closed here: a window's frame is worked out before anything is shown, and
// the display thread is only started by showing. Its size is given in the
// platform's coordinates: the screen's pixels over the desktop's scale.
BScreen::BScreen(screen_id id)
{
	if (id.id != B_MAIN_SCREEN_ID.id)
		return;
	if (const BRect* frame = BPrivate::MainScreenFrameForTesting()) {
		fFrame = *frame;
		return;
	}
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return;
	int screen = DefaultScreen(display);
	int width = DisplayWidth(display, screen);
	int height = DisplayHeight(display, screen);
	XCloseDisplay(display);
	// In the platform's coordinates, which the layer scales up on screen.
	float scale = BPrivate::DisplayScale();
	fFrame = BRect(0, 0, std::floor(width / scale) - 1, std::floor(height / scale) - 1);
}

BRect BScreen::Frame() const
{
	return fFrame;
}
