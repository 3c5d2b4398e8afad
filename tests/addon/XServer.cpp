/*
 * Starts Xvfb and learns which display it took. The server is given the write end of a pipe and
 * writes its display number there once it accepts connections, and Start waits for that number and
 * puts a colon before it. The wait ends at the line feed, at end of file or after 15 seconds. An
 * empty number counts as a failed start, and the server is then killed.
 */
#include "XServer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace {

constexpr int kStartTimeoutMilliseconds = 15000;

// Reads what Xvfb writes to its display descriptor: the number and a line
// feed, once the server accepts connections.
std::string ReadDisplayNumber(int descriptor)
{
	std::string number;
	auto deadline =
	    std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMilliseconds);
	while (std::chrono::steady_clock::now() < deadline) {
		pollfd request{descriptor, POLLIN, 0};
		if (poll(&request, 1, 100) <= 0)
			continue;
		char buffer[16];
		ssize_t count = read(descriptor, buffer, sizeof(buffer));
		if (count <= 0)
			break;
		// One read may bring only part of the number, so the pieces are joined until the line feed
		// comes: "1" and then "2\n" give "12".
		number.append(buffer, count);
		if (number.find('\n') != std::string::npos)
			return number.substr(0, number.find('\n'));
	}
	return std::string();
}

} // namespace

bool XServer::Start(std::string* problem)
{
	int descriptors[2];
	if (pipe2(descriptors, O_CLOEXEC) != 0) {
		*problem = "no pipe for Xvfb";
		return false;
	}
	TestEnvironment environment;
	bool started =
	    fServer.Start({"Xvfb", "-displayfd", std::to_string(ChildProcess::kPassedDescriptor),
	                   "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
	                  environment, descriptors[1]);
	// While this process held the write end open, the pipe would never reach end of file, and a
	// server that exits early would cost the whole timeout.
	close(descriptors[1]);
	if (!started) {
		close(descriptors[0]);
		*problem = "Xvfb cannot be started";
		return false;
	}
	std::string number = ReadDisplayNumber(descriptors[0]);
	close(descriptors[0]);
	if (number.empty()) {
		*problem = "Xvfb did not start: " + fServer.ErrorOutput();
		fServer.Kill();
		return false;
	}
	fDisplay = ":" + number;
	return true;
}
