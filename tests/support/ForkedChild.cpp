/*
 * Runs a test body in a forked child whose root folder, limits and user were changed first, and
 * brings its text back over a pipe. The child sends one message, a tag byte and then text; the
 * parent reads to the end of the pipe, reaps the child and sorts the message into output, skip
 * reason or failure. A refused setup step ends the child before the body runs.
 */
#include "ForkedChild.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fixture {

namespace {

// The first byte of what a child sends back says what follows.
constexpr char kOutput = 'O';
constexpr char kSkip = 'S';

void WriteAll(int fd, const std::string& data)
{
	size_t done = 0;
	while (done < data.size()) {
		ssize_t wrote = write(fd, data.data() + done, data.size() - done);
		if (wrote < 0) {
			if (errno == EINTR)
				continue;
			return;
		}
		done += static_cast<size_t>(wrote);
	}
}

std::string ReadAll(int fd)
{
	std::string data;
	char buffer[65536];
	while (true) {
		ssize_t got = read(fd, buffer, sizeof buffer);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			break;
		data.append(buffer, static_cast<size_t>(got));
	}
	return data;
}

[[noreturn]] void ChildSkip(int fd, const std::string& reason)
{
	WriteAll(fd, std::string(1, kSkip) + reason + ": " + std::strerror(errno));
	_exit(0);
}

void SetUpChild(const ChildSetup& setup, int fd)
{
	// Changing the root folder needs privileges that the switch to nobody gives up, so the switch
	// comes last. Without the chdir the working directory would stay outside the new root.
	if (!setup.chrootTo.empty()) {
		if (chroot(setup.chrootTo.c_str()) != 0 || chdir("/") != 0)
			ChildSkip(fd, "chroot not possible");
	}
	if (setup.fileLimit > 0) {
		rlimit limit;
		// The hard limit is read first and passed back unchanged.
		getrlimit(RLIMIT_NOFILE, &limit);
		limit.rlim_cur = static_cast<rlim_t>(setup.fileLimit);
		if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
			ChildSkip(fd, "setrlimit not possible");
	}
	if (setup.processLimit > 0) {
		rlimit limit {static_cast<rlim_t>(setup.processLimit),
			static_cast<rlim_t>(setup.processLimit)};
		if (setrlimit(RLIMIT_NPROC, &limit) != 0)
			ChildSkip(fd, "setrlimit not possible");
	}
	if (setup.asNobody) {
		// Groups and gid go before the uid, since after setuid the process may no longer change
		// them.
		if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
			ChildSkip(fd, "cannot drop privileges to nobody (needs root)");
		if (geteuid() == 0)
			ChildSkip(fd, "still root after setuid");
		// A root folder that only root may search (as in a chroot made in a
		// private folder) keeps nobody out of every fixture.
		const char* base = std::getenv("TMPDIR");
		if (access(base != nullptr && *base != '\0' ? base : "/tmp", X_OK) != 0)
			ChildSkip(fd, "nobody cannot reach the temporary folder");
	}
}

} // namespace

ChildResult RunInChild(const ChildSetup& setup, const std::function<std::string()>& body)
{
	int channel[2];
	if (pipe(channel) != 0)
		throw std::runtime_error("pipe");
	pid_t pid = fork();
	if (pid < 0)
		throw std::runtime_error("fork");
	if (pid == 0) {
		close(channel[0]);
		SetUpChild(setup, channel[1]);
		std::string output = body();
		WriteAll(channel[1], std::string(1, kOutput) + output);
		close(channel[1]);
		// _exit skips the exit handlers and stdio buffers copied from the parent, which would
		// otherwise run and be flushed twice.
		_exit(0);
	}
	// While the parent held this end open, its read would never see the end of the pipe.
	close(channel[1]);
	// Reading comes before waiting, because a child with more text than the pipe holds blocks
	// until somebody reads.
	std::string message = ReadAll(channel[0]);
	close(channel[0]);
	int status = 0;
	pid_t waited;
	do
		waited = waitpid(pid, &status, 0);
	while (waited < 0 && errno == EINTR);

	ChildResult result;
	// A body that returns an empty text still sends its tag byte, so no bytes at all means that
	// the child ended early.
	if (message.empty()) {
		if (waited == pid && WIFSIGNALED(status))
			result.failure = "child died of signal " + std::to_string(WTERMSIG(status));
		else
			result.failure = "child sent nothing back";
		return result;
	}
	if (message[0] == kSkip) {
		result.skipReason = message.substr(1);
		return result;
	}
	result.ran = true;
	result.output = message.substr(1);
	return result;
}

} // namespace fixture
