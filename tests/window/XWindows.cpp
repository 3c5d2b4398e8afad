/*
 * Looks at windows on the X server from outside the program's own display connection, and
 * photographs the screen by running the import program. The window functions go through AskServer,
 * which opens a connection for that one question; a window id stays good across connections, since
 * it is known to the whole server. WaitForWindow comes first, as its id is what the others take;
 * it and WaitForWindowGone repeat their question through PollUntil. WaitForWindow also turns to
 * the display thread, so that a screenshot taken afterwards shows the window drawn.
 */
#include "XWindows.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "ChildProcess.h"
#include "Display.h"

namespace windowtest {

namespace {

// Only the root's direct children are looked at, so a window that a window manager has put inside
// a frame of its own is not reached.
unsigned long FindWindow(Display* display, const std::string& title)
{
	Window root = DefaultRootWindow(display);
	Window parent;
	Window* children = nullptr;
	unsigned int count = 0;
	if (XQueryTree(display, root, &root, &parent, &children, &count) == 0)
		return 0;
	unsigned long found = 0;
	for (unsigned int i = 0; i < count && found == 0; i++) {
		XWindowAttributes attributes;
		if (XGetWindowAttributes(display, children[i], &attributes) == 0
			|| attributes.map_state != IsViewable)
			continue;
		char* name = nullptr;
		if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
			if (title == name)
				found = children[i];
			XFree(name);
		}
	}
	if (children != nullptr)
		XFree(children);
	return found;
}

// Runs `query` on a connection of its own to the server of DISPLAY, closed
// afterwards; `fallback` when there is no server to reach.
template <typename Result, typename Query>
Result AskServer(Result fallback, Query query)
{
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return fallback;
	Result result = query(display);
	XCloseDisplay(display);
	return result;
}

// Asks `done` again every `interval` until it says yes or `timeoutSeconds`
// have passed; its last answer.
template <typename Done>
bool PollUntil(double timeoutSeconds, std::chrono::milliseconds interval, Done done)
{
	auto deadline = std::chrono::steady_clock::now()
		+ std::chrono::milliseconds(static_cast<int>(timeoutSeconds * 1000));
	for (;;) {
		// Asked before the clock is looked at, so even a timeout of 0 gets one answer. With 0.12
		// seconds and an interval of 50 ms it asks at about 0, 50, 100 and 150 ms, then gives up.
		if (done())
			return true;
		if (std::chrono::steady_clock::now() >= deadline)
			return false;
		std::this_thread::sleep_for(interval);
	}
}

// A window asked about after it was destroyed is no error here.
int IgnoreError(Display*, XErrorEvent*)
{
	return 0;
}

} // namespace

unsigned long WaitForWindow(const std::string& title, double timeoutSeconds)
{
	unsigned long window = AskServer(0UL, [&](Display* display) {
		unsigned long found = 0;
		PollUntil(timeoutSeconds, std::chrono::milliseconds(50),
			[&] { return (found = FindWindow(display, title)) != 0; });
		return found;
	});
	// The display thread draws the window once it has handled the Expose
	// that mapping it brought: have it handle every event the server has
	// sent it so far, draw, and wait until the server has done the drawing.
	if (window != 0) {
		BPrivate::RunOnDisplay([] {
			XSync(fl_display, False);
			Fl::check();
			XSync(fl_display, False);
		});
	}
	return window;
}

bool WaitForWindowGone(unsigned long window, double timeoutSeconds)
{
	return AskServer(false, [&](Display* display) {
		// Xlib's default handler ends the process on an error, and asking about a destroyed window
		// is one. The handler is shared by the whole process, so the previous one is put back
		// below.
		auto previous = XSetErrorHandler(IgnoreError);
		bool gone = PollUntil(timeoutSeconds, std::chrono::milliseconds(20), [&] {
			XWindowAttributes attributes;
			return XGetWindowAttributes(display, window, &attributes) == 0
				|| attributes.map_state != IsViewable;
		});
		XSync(display, False);
		XSetErrorHandler(previous);
		return gone;
	});
}

bool GetWindowGeometry(unsigned long window, WindowGeometry* geometry)
{
	return AskServer(false, [&](Display* display) {
		XWindowAttributes attributes;
		if (XGetWindowAttributes(display, window, &attributes) == 0)
			return false;
		Window child;
		// The attributes' x and y count from the parent, so the window's own (0, 0) is translated
		// to root coordinates instead.
		XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &geometry->x,
			&geometry->y, &child);
		geometry->width = attributes.width;
		geometry->height = attributes.height;
		return true;
	});
}

bool GetSizeLimits(unsigned long window, SizeLimits* limits)
{
	return AskServer(false, [&](Display* display) {
		XSizeHints hints {};
		long supplied = 0;
		// Both flags must be set: without them the fields hold no limit, and `limits` stays as it
		// was.
		if (XGetWMNormalHints(display, window, &hints, &supplied) == 0
			|| (hints.flags & PMinSize) == 0 || (hints.flags & PMaxSize) == 0)
			return false;
		limits->smallest = {hints.min_width, hints.min_height};
		limits->largest = {hints.max_width, hints.max_height};
		return true;
	});
}

bool SendCloseRequest(unsigned long window)
{
	return AskServer(false, [&](Display* display) {
		XEvent event {};
		event.xclient.type = ClientMessage;
		event.xclient.window = window;
		event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
		event.xclient.format = 32;
		event.xclient.data.l[0] =
			static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
		event.xclient.data.l[1] = CurrentTime;
		Status sent = XSendEvent(display, window, False, NoEventMask, &event);
		XFlush(display);
		return sent != 0;
	});
}

bool Screenshot::Load(const std::string& ppmPath)
{
	std::ifstream in(ppmPath, std::ios::binary);
	std::string magic;
	int maxValue = 0;
	in >> magic >> width >> height >> maxValue;
	if (!in || magic != "P6" || maxValue != 255)
		return false;
	// Exactly one whitespace byte parts the header from the pixels; skipping all whitespace would
	// also swallow pixel bytes that look like it.
	in.get();
	rgb.resize(static_cast<size_t>(3) * width * height);
	in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
	return static_cast<bool>(in);
}

bool TakeScreenshot(const std::string& ppmPath, Screenshot* shot)
{
	// A depth of 8 gives the maximum value of 255 that Load insists on.
	fixture::ProcessResult result =
		fixture::RunProcess({"import", "-window", "root", "-depth", "8", ppmPath});
	return result.exitCode == 0 && shot->Load(ppmPath);
}

} // namespace windowtest
