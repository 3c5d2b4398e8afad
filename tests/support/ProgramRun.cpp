/*
 * Runs a program to its end with an empty standard input and collects its output and exit code.
 * The public functions only fill in the options; one shared routine opens the streams, starts the
 * child, drains the pipes until both close or the time is up, and then waits for the exit. When
 * the child cannot be started, the reason goes into the error text of the result.
 */
#include "ProgramRun.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fixture {

namespace {

// Returns the exit code, or a negative number when there is none: -1 when a signal ended the
// child, -2 when waitpid fails, -3 when the time ran out and the child was killed.
int WaitForExit(pid_t pid, int timeoutSeconds)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
	int status = 0;
	while (true) {
		pid_t done = waitpid(pid, &status, WNOHANG);
		if (done == pid)
			break;
		if (done < 0)
			return -2;
		if (std::chrono::steady_clock::now() > deadline) {
			kill(pid, SIGKILL);
			// SIGKILL cannot be caught, so this wait is short, and it keeps the killed child from
			// staying a zombie.
			waitpid(pid, &status, 0);
			return -3;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a program run to its end gets besides its arguments.
struct ProcessOptions {
	int timeoutSeconds = 120;
	std::string cwd; // when not empty, started there
	std::string outputFile; // when not empty, standard output goes there
	const Environment* environment = nullptr; // when null, this process's
};

ProcessResult Run(const std::vector<std::string>& argv, const ProcessOptions& options)
{
	ProcessResult result;
	int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
	int outPipe[2] = {-1, -1};
	int errPipe[2] = {-1, -1};
	int outFile = -1;
	if (!options.outputFile.empty())
		outFile = open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	bool ready = input >= 0 && pipe2(errPipe, O_CLOEXEC) == 0
		&& (options.outputFile.empty() ? pipe2(outPipe, O_CLOEXEC) == 0 : outFile >= 0);
	// Saved before the closes below can change errno; it explains a stream that could not be
	// opened.
	std::string problem = std::strerror(errno);
	pid_t pid = -1;
	if (ready) {
		std::vector<std::string> environment;
		if (options.environment != nullptr)
			environment = options.environment->Entries();
		ChildStreams streams;
		streams.input = input;
		streams.output = outFile >= 0 ? outFile : outPipe[1];
		streams.error = errPipe[1];
		streams.cwd = options.cwd;
		pid = StartChild(argv, options.environment != nullptr ? &environment : nullptr, streams,
			&problem);
	}
	// The child has its own copies by now. If the parent kept the write ends open, the pipes would
	// never report their end.
	for (int fd : {input, outFile, outPipe[1], errPipe[1]}) {
		if (fd >= 0)
			close(fd);
	}
	if (pid < 0) {
		for (int fd : {outPipe[0], errPipe[0]}) {
			if (fd >= 0)
				close(fd);
		}
		result.err = "spawn failed: " + problem;
		return result;
	}

	// Read both pipes together, so that neither fills up and blocks the child.
	pollfd fds[2] = {{errPipe[0], POLLIN, 0}, {outPipe[0], POLLIN, 0}};
	std::string* sinks[2] = {&result.err, &result.out};
	// With an output file there is no output pipe: its entry in fds keeps the handle -1, which
	// poll skips.
	int open = outPipe[0] >= 0 ? 2 : 1;
	char buffer[65536];
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
	while (open > 0 && std::chrono::steady_clock::now() < deadline) {
		// Waking at least once a second lets the loop look at the deadline even when the child is
		// silent.
		if (poll(fds, 2, 1000) < 0 && errno != EINTR)
			break;
		for (int i = 0; i < 2; i++) {
			if (fds[i].fd < 0 || fds[i].revents == 0)
				continue;
			// A closed write end also sets revents, and the read then returns 0, which retires the
			// pipe.
			ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
			if (got > 0) {
				sinks[i]->append(buffer, static_cast<size_t>(got));
			} else if (got == 0 || errno != EINTR) {
				close(fds[i].fd);
				fds[i].fd = -1;
				open--;
			}
		}
	}
	for (pollfd& fd : fds) {
		if (fd.fd >= 0)
			close(fd.fd);
	}
	// The child gets up to 5 seconds more once its pipes are done with. One that prints nothing
	// and hangs with a timeout of 120 is killed after about 125 seconds, and the exit code is -3.
	result.exitCode = WaitForExit(pid, 5);
	return result;
}

} // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutSeconds)
{
	ProcessOptions options;
	options.timeoutSeconds = timeoutSeconds;
	return Run(argv, options);
}

ProcessResult RunProcessIn(const std::string& cwd, const std::vector<std::string>& argv,
	int timeoutSeconds)
{
	ProcessOptions options;
	options.timeoutSeconds = timeoutSeconds;
	options.cwd = cwd;
	return Run(argv, options);
}

ProcessResult RunProcessToFile(const std::vector<std::string>& argv, const std::string& outPath,
	int timeoutSeconds)
{
	ProcessOptions options;
	options.timeoutSeconds = timeoutSeconds;
	options.outputFile = outPath;
	return Run(argv, options);
}

ProcessResult RunProcessWith(const Environment& environment, const std::vector<std::string>& argv,
	int timeoutSeconds)
{
	ProcessOptions options;
	options.timeoutSeconds = timeoutSeconds;
	options.environment = &environment;
	return Run(argv, options);
}

} // namespace fixture
