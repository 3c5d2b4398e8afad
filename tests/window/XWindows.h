#ifndef FOLDTALLY_TESTS_WINDOW_X_WINDOWS_H
#define FOLDTALLY_TESTS_WINDOW_X_WINDOWS_H

// The windows on the X server of DISPLAY, as the window tests look at
// them: found by title, measured, asked to close, photographed.

#include <string>
#include <vector>

namespace windowtest {

// The id of the first top-level window called `title`, waiting up to
// `timeoutSeconds` for it to be mapped; 0 if none shows.
unsigned long WaitForWindow(const std::string& title, double timeoutSeconds);

// Whether `window` is gone from the screen (unmapped or destroyed) within
// `timeoutSeconds`.
bool WaitForWindowGone(unsigned long window, double timeoutSeconds);

struct WindowGeometry {
	int x = 0;
	int y = 0;
	int width = 0;
	int height = 0;
};
bool GetWindowGeometry(unsigned long window, WindowGeometry* geometry);

// The smallest and largest sizes that `window` asks a window manager to
// allow (its WM_NORMAL_HINTS); false when it gives no such limits.
struct WindowSize {
	int width = 0;
	int height = 0;
	bool operator==(const WindowSize&) const = default;
};
struct SizeLimits {
	WindowSize smallest;
	WindowSize largest;
};
bool GetSizeLimits(unsigned long window, SizeLimits* limits);

// Asks `window` to close the way a window manager's close box does: a
// WM_DELETE_WINDOW client message.
bool SendCloseRequest(unsigned long window);

// A screenshot of the whole screen.
struct Screenshot {
	int width = 0;
	int height = 0;
	std::vector<unsigned char> rgb;

	bool Load(const std::string& ppmPath);
	const unsigned char* Pixel(int x, int y) const { return &rgb[3 * (y * width + x)]; }
};
bool TakeScreenshot(const std::string& ppmPath, Screenshot* shot);

} // namespace windowtest

#endif
