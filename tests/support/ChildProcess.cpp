/*
 * Runs a program in the background and lets a test poll its exit and its error output. Start gives
 * the child two unlinked files to write to, and the parent reads them through its own descriptors.
 * WaitForExit is where the child is reaped and its status stored; the running check, the signals
 * and the output wait all go through it.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fixture {

namespace {

// A file for a child's output, gone from its folder at once: it lives as
// long as its descriptors.
int AnonymousFile()
{
	const char* base = std::getenv("TMPDIR");
	std::string pattern =
		std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/foldtally-output-XXXXXX";
	// mkostemp writes the real name into `pattern`, which unlink then uses.
	int fd = mkostemp(pattern.data(), O_CLOEXEC);
	if (fd >= 0)
		unlink(pattern.c_str());
	return fd;
}

std::string ReadFrom(int fd)
{
	std::string data;
	if (fd < 0)
		return data;
	char buffer[65536];
	off_t offset = 0;
	while (true) {
		// The child shares this descriptor's file position, so a plain read would move the place
		// where it writes next. pread leaves it alone and starts from 0 each time.
		ssize_t got = pread(fd, buffer, sizeof buffer, offset);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			break;
		data.append(buffer, static_cast<size_t>(got));
		offset += got;
	}
	return data;
}

} // namespace

ChildProcess::~ChildProcess()
{
	Kill();
	for (int fd : {fOutput, fError}) {
		if (fd >= 0)
			close(fd);
	}
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const Environment& environment,
	int passedDescriptor)
{
	// An earlier child must be ended and reaped before its pid and files are replaced.
	Kill();
	for (int* fd : {&fOutput, &fError}) {
		if (*fd >= 0)
			close(*fd);
		*fd = AnonymousFile();
	}
	fStatus.reset();
	fSignal = 0;
	// No terminal input: the programs under test must not wait for one.
	int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
	if (input < 0 || fOutput < 0 || fError < 0) {
		if (input >= 0)
			close(input);
		return false;
	}
	ChildStreams streams;
	streams.input = input;
	streams.output = fOutput;
	streams.error = fError;
	streams.passed = passedDescriptor;
	std::vector<std::string> variables = environment.Entries();
	std::string problem;
	fPid = StartChild(argv, &variables, streams, &problem);
	close(input);
	return fPid > 0;
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout)
{
	auto deadline = std::chrono::steady_clock::now() + timeout;
	// Once a status is stored the pid has been reaped and may belong to another process, so it is
	// not waited for again.
	while (fPid > 0 && !fStatus) {
		int status = 0;
		pid_t result = waitpid(fPid, &status, WNOHANG);
		if (result == fPid) {
			fSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
			// A child ended by SIGKILL, signal 9, reports 137.
			fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + fSignal;
			break;
		}
		// The deadline is tested after waitpid, so a timeout of 0 still polls once.
		if (result < 0 || std::chrono::steady_clock::now() >= deadline)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return fStatus;
}

bool ChildProcess::IsRunning()
{
	return fPid > 0 && !WaitForExit(std::chrono::milliseconds(0));
}

void ChildProcess::Signal(int signal)
{
	// IsRunning reaps an ended child first, which keeps the signal from reaching a reused pid.
	if (IsRunning())
		kill(fPid, signal);
}

void ChildProcess::Kill()
{
	if (!IsRunning())
		return;
	kill(fPid, SIGKILL);
	WaitForExit(std::chrono::seconds(5));
}

bool ChildProcess::WaitForErrorOutput(const std::string& text, std::chrono::milliseconds timeout)
{
	auto deadline = std::chrono::steady_clock::now() + timeout;
	while (ErrorOutput().find(text) == std::string::npos) {
		// What an ended child wrote is all there is.
		if (!IsRunning())
			return ErrorOutput().find(text) != std::string::npos;
		if (std::chrono::steady_clock::now() >= deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return true;
}

std::string ChildProcess::ErrorOutput() const
{
	return ReadFrom(fError);
}

} // namespace fixture
