#ifndef FOLDTALLY_TESTS_ADDON_X_SERVER_H
#define FOLDTALLY_TESTS_ADDON_X_SERVER_H

#include <string>

#include "TestProcess.h"

// A private Xvfb on a display number of its own choosing, so that tests can
// run side by side and next to a real desktop. No window manager: windows
// are mapped where the program puts them and focus moves only when asked.
class XServer {
public:
	XServer() = default;
	XServer(const XServer&) = delete;
	XServer& operator=(const XServer&) = delete;
	~XServer() = default;

	// False, with the reason, when the server cannot be started.
	bool Start(std::string* problem);
	// The value for DISPLAY, such as ":3".
	const std::string& Display() const { return fDisplay; }

private:
	ChildProcess fServer;
	std::string fDisplay;
};

#endif
