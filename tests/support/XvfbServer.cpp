/*
 * Starts Xvfb through ChildProcess and waits until it reports its display number over a pipe.
 * Start hands the write end to the server, then ReadDisplayNumber polls the read end until a line
 * feed arrives. On failure, Start leaves the reason in fError and returns false.
 */
#include "XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace fixture {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(15);

// Reads what Xvfb writes to its display descriptor: the number and a line
// feed, once the server accepts connections. Empty if the server ends or
// the time is up first.
std::string ReadDisplayNumber(int descriptor)
{
	std::string number;
	auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
	while (true) {
		// Recomputed each round, so a number arriving in pieces shares one limit: after 4 seconds,
		// poll waits 11 at most.
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now());
		pollfd request {descriptor, POLLIN, 0};
		if (left.count() <= 0 || poll(&request, 1, static_cast<int>(left.count())) <= 0)
			return std::string();
		char buffer[16];
		ssize_t count = read(descriptor, buffer, sizeof buffer);
		if (count <= 0)
			return std::string();
		number.append(buffer, static_cast<size_t>(count));
		if (number.find('\n') != std::string::npos)
			return number.substr(0, number.find('\n'));
	}
}

} // namespace

bool XvfbServer::Start(int width, int height)
{
	if (FindProgram("Xvfb").empty()) {
		fError = "Xvfb is not installed";
		return false;
	}
	int descriptors[2];
	if (pipe2(descriptors, O_CLOEXEC) != 0) {
		fError = "no pipe for Xvfb";
		return false;
	}
	std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
	bool started =
		fServer.Start({"Xvfb", "-displayfd", std::to_string(ChildProcess::kPassedDescriptor),
						  "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
			Environment(), descriptors[1]);
	// With the parent's copy still open, a server that ends early would go unnoticed until the
	// timeout, since the read end would see no end of file.
	close(descriptors[1]);
	if (!started) {
		close(descriptors[0]);
		fError = "Xvfb cannot be started";
		return false;
	}
	std::string number = ReadDisplayNumber(descriptors[0]);
	close(descriptors[0]);
	if (number.empty()) {
		fError = "Xvfb did not start: " + fServer.ErrorOutput();
		fServer.Kill();
		return false;
	}
	fDisplayName = ":" + number;
	return true;
}

} // namespace fixture
