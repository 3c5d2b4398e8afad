#ifndef FOLDTALLY_TESTS_WINDOW_XVFB_SERVER_H
#define FOLDTALLY_TESTS_WINDOW_XVFB_SERVER_H

#include <string>
#include <vector>

#include <sys/types.h>

namespace windowtest {

// An Xvfb server on a display number it picks itself (-displayfd), without
// a window manager, so a window lies exactly where it asked to be. It stops
// when the test process ends, not before: the interface kit keeps its
// display connection for the life of the process, and Xlib ends a process
// whose server goes away.
class XvfbServer {
public:
	XvfbServer() = default;
	XvfbServer(const XvfbServer&) = delete;
	XvfbServer& operator=(const XvfbServer&) = delete;

	// Starts the server with one screen of width x height; false (with the
	// reason in Error()) when Xvfb is missing or does not come up.
	bool Start(int width, int height);
	// ":N", once started.
	const std::string& DisplayName() const { return fDisplayName; }
	const std::string& Error() const { return fError; }

private:
	pid_t fPid = -1;
	std::string fDisplayName;
	std::string fError;
};

// Whether `program` is found on PATH.
bool HaveProgram(const char* program);

// Runs a command through /bin/sh with DISPLAY set to `display`; returns its
// standard output, and its exit status in `status` when given.
std::string RunCommand(const std::string& command, int* status = nullptr);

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
