/*
 * Starts an X server of its own, runs shell commands, and finds, measures, closes and photographs
 * windows. Start learns the display number from its child through a pipe; the window functions
 * connect with a null name, so DISPLAY must already name the server, which Start itself does not
 * set. Each of them opens its own connection and closes it again, and WaitForWindow then has the
 * display thread finish drawing. HaveProgram and TakeScreenshot leave their work to the shell.
 */
#include "XvfbServer.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "Display.h"

namespace windowtest {

namespace {

constexpr int kStartTimeoutMs = 10000;

} // namespace

bool XvfbServer::Start(int width, int height)
{
	if (!HaveProgram("Xvfb")) {
		fError = "Xvfb is not installed";
		return false;
	}
	int pipeEnds[2];
	if (pipe(pipeEnds) != 0) {
		fError = "pipe failed";
		return false;
	}
	std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
	// The write end keeps its number through fork and exec, as it is not close-on-exec, so Xvfb
	// can be told it as text.
	std::string fd = std::to_string(pipeEnds[1]);
	fPid = fork();
	if (fPid == 0) {
		close(pipeEnds[0]);
		// Ends with the process that started it (this thread, main's).
		prctl(PR_SET_PDEATHSIG, SIGTERM);
		int devNull = open("/dev/null", O_RDWR);
		dup2(devNull, STDIN_FILENO);
		dup2(devNull, STDOUT_FILENO);
		dup2(devNull, STDERR_FILENO);
		// -noreset keeps the server from starting afresh when its last client leaves, as can
		// happen when one of the short connections below closes with no other open.
		execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
		       "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
		_exit(127);
	}
	// With this copy left open, a server that dies would never bring end of file; once it is
	// closed, the read below returns 0 and the loop ends.
	close(pipeEnds[1]);
	if (fPid < 0) {
		close(pipeEnds[0]);
		fError = "fork failed";
		return false;
	}
	// Xvfb writes its display number once it accepts connections.
	std::string number;
	pollfd wait{pipeEnds[0], POLLIN, 0};
	// The ten seconds run anew for each byte. From "99" and a newline the loop gathers "99" and
	// stops, which makes the display name ":99".
	while (poll(&wait, 1, kStartTimeoutMs) > 0) {
		char c;
		if (read(pipeEnds[0], &c, 1) != 1 || c == '\n')
			break;
		number += c;
	}
	close(pipeEnds[0]);
	if (number.empty()) {
		fError = "Xvfb did not start";
		return false;
	}
	fDisplayName = ":" + number;
	return true;
}

bool HaveProgram(const char* program)
{
	std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
	return system(command.c_str()) == 0;
}

std::string RunCommand(const std::string& command, int* status)
{
	std::string output;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr) {
		if (status != nullptr)
			*status = -1;
		return output;
	}
	char buffer[4096];
	size_t count;
	while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		output.append(buffer, count);
	int result = pclose(pipe);
	// pclose gives a wait status, from which an exit code such as 3 has to be unpacked. A command
	// ended by a signal counts as -1, like one that could not be started.
	if (status != nullptr)
		*status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
	return output;
}

namespace {

unsigned long FindWindow(Display* display, const std::string& title)
{
	Window root = DefaultRootWindow(display);
	Window parent;
	Window* children = nullptr;
	unsigned int count = 0;
	if (XQueryTree(display, root, &root, &parent, &children, &count) == 0)
		return 0;
	unsigned long found = 0;
	// The children come in stacking order from the bottom up, so of two viewable windows with the
	// same title the lower one is found.
	for (unsigned int i = 0; i < count && found == 0; i++) {
		XWindowAttributes attributes;
		if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
		    attributes.map_state != IsViewable)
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

} // namespace

unsigned long WaitForWindow(const std::string& title, double timeoutSeconds)
{
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return 0;
	auto deadline = std::chrono::steady_clock::now() +
	                std::chrono::milliseconds(static_cast<int>(timeoutSeconds * 1000));
	unsigned long window = 0;
	while ((window = FindWindow(display, title)) == 0 &&
	       std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	XCloseDisplay(display);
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

namespace {

// A window asked about after it was destroyed is no error here.
int IgnoreError(Display*, XErrorEvent*)
{
	return 0;
}

} // namespace

bool WaitForWindowGone(unsigned long window, double timeoutSeconds)
{
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return false;
	auto previous = XSetErrorHandler(IgnoreError);
	auto deadline = std::chrono::steady_clock::now() +
	                std::chrono::milliseconds(static_cast<int>(timeoutSeconds * 1000));
	bool gone = false;
	while (!gone) {
		XWindowAttributes attributes;
		// A status of 0 means that the window no longer exists, while an unmapped one still
		// answers but is not viewable; both count as gone.
		gone = XGetWindowAttributes(display, window, &attributes) == 0 ||
		       attributes.map_state != IsViewable;
		if (gone || std::chrono::steady_clock::now() >= deadline)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	// An error still on its way must arrive before the old handler is back.
	XSync(display, False);
	XSetErrorHandler(previous);
	XCloseDisplay(display);
	return gone;
}

bool GetWindowGeometry(unsigned long window, WindowGeometry* geometry)
{
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return false;
	XWindowAttributes attributes;
	bool ok = XGetWindowAttributes(display, window, &attributes) != 0;
	if (ok) {
		Window child;
		XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &geometry->x,
		                      &geometry->y, &child);
		geometry->width = attributes.width;
		geometry->height = attributes.height;
	}
	XCloseDisplay(display);
	return ok;
}

bool SendCloseRequest(unsigned long window)
{
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return false;
	XEvent event{};
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
	event.xclient.data.l[1] = CurrentTime;
	// With an empty event mask the event goes to the client that created the window. The result
	// says that it was sent, not that the window closed.
	Status sent = XSendEvent(display, window, False, NoEventMask, &event);
	XFlush(display);
	XCloseDisplay(display);
	return sent != 0;
}

bool Screenshot::Load(const std::string& ppmPath)
{
	std::ifstream in(ppmPath, std::ios::binary);
	std::string magic;
	int maxValue = 0;
	in >> magic >> width >> height >> maxValue;
	if (!in || magic != "P6" || maxValue != 255)
		return false;
	in.get();
	// Three bytes a pixel, rows without padding: 800 x 600 takes 1440000 bytes. A file with fewer
	// fails the read, and so the load.
	rgb.resize(static_cast<size_t>(3) * width * height);
	in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
	return static_cast<bool>(in);
}

bool TakeScreenshot(const std::string& ppmPath, Screenshot* shot)
{
	int status = 0;
	RunCommand("import -window root -depth 8 '" + ppmPath + "' 2>&1", &status);
	return status == 0 && shot->Load(ppmPath);
}

} // namespace windowtest
