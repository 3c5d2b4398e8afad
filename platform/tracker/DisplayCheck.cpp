#include "DisplayCheck.h"

// Kept apart: Xlib's macros (Status, Bool, None, ...) must not meet the
// platform's headers.
#include <X11/Xlib.h>

#include <cstdlib>

bool CheckDisplay(std::string* problem)
{
	const char* name = std::getenv("DISPLAY");
	if (name == nullptr || name[0] == '\0') {
		*problem = "no display: DISPLAY is not set";
		return false;
	}
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr) {
		*problem = std::string("cannot open display \"") + name + "\"";
		return false;
	}
	XCloseDisplay(display);
	return true;
}
