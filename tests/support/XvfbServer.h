#ifndef FOLDTALLY_TESTS_XVFB_SERVER_H
#define FOLDTALLY_TESTS_XVFB_SERVER_H

#include <string>

#include "ChildProcess.h"

namespace fixture {

// A private Xvfb on a display number it picks itself (-displayfd), so that
// tests can run side by side and next to a real desktop. No window manager:
// windows are mapped where the program puts them and focus moves only when
// asked. The server stops when the object goes (and at the latest when the
// thread that started it ends): a process that keeps a connection to it
// past that is ended by Xlib, so such a process keeps its server as long
// as itself.
class XvfbServer {
public:
	XvfbServer() = default;
	XvfbServer(const XvfbServer&) = delete;
	XvfbServer& operator=(const XvfbServer&) = delete;

	// Starts the server with one screen of width x height; false (with the
	// reason in Error()) when Xvfb is missing or does not come up.
	bool Start(int width = 1024, int height = 768);
	// ":N", once started.
	const std::string& DisplayName() const { return fDisplayName; }
	const std::string& Error() const { return fError; }

private:
	ChildProcess fServer;
	std::string fDisplayName;
	std::string fError;
};

} // namespace fixture

#endif
