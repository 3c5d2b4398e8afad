/*
 * Runs code and programs in child processes for the tests and collects what they produce.
 * RunInChild forks, applies the asked limits and identity, runs a callable and gets its text back
 * through a pipe behind a one-byte tag. Spawn starts a program by name, drains its output, then
 * reaps it under a time limit. The /proc scan finds children that are still there, and
 * EditorStandIn puts a recording xdg-open first on PATH, so it has to be constructed before the
 * code that looks for the program runs.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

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
		// write may take only part of the data, as when a pipe is nearly full, so the loop goes on
		// from the first unsent byte.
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
		// Zero means end of file, which a pipe gives only once every copy of its write end is
		// closed.
		if (got <= 0)
			break;
		data.append(buffer, static_cast<size_t>(got));
	}
	return data;
}

[[noreturn]] void ChildSkip(int fd, const std::string& reason)
{
	WriteAll(fd, std::string(1, kSkip) + reason + ": " + std::strerror(errno));
	// _exit leaves out the exit handlers and buffered stdio inherited from the test process, which
	// would otherwise run or be flushed twice.
	_exit(0);
}

// The order matters: chroot and a change of user need privileges, so the switch to nobody comes
// last. Any step that fails ends the child with a skip message.
void SetUpChild(const ChildSetup& setup, int fd)
{
	if (!setup.chrootTo.empty()) {
		// chroot leaves the working directory where it was, outside the new root, until chdir
		// moves it in.
		if (chroot(setup.chrootTo.c_str()) != 0 || chdir("/") != 0)
			ChildSkip(fd, "chroot not possible");
	}
	if (setup.fileLimit > 0) {
		rlimit limit;
		getrlimit(RLIMIT_NOFILE, &limit);
		// Only the soft limit changes; the hard limit stays as getrlimit gave it.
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
		// Groups go before the user, since after setuid the process may no longer change them.
		if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
			ChildSkip(fd, "cannot drop privileges to nobody (needs root)");
		if (geteuid() == 0)
			ChildSkip(fd, "still root after setuid");
	}
}

// Gives the exit code, or -1 for a child ended by a signal, -2 when waitpid fails and -3 when time
// ran out.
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
			// Even a killed child stays as a zombie until it is waited for.
			waitpid(pid, &status, 0);
			return -3;
		}
		SleepMs(5);
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An empty outPath captures standard output through a pipe; otherwise it goes to that file and
// result.out stays empty. Standard error is captured in both cases.
ProcessResult Spawn(const std::vector<std::string>& argv, const std::string& outPath,
                    int timeoutSeconds, const std::string& cwd = "")
{
	int outPipe[2] = {-1, -1};
	int errPipe[2];
	if ((outPath.empty() && pipe2(outPipe, O_CLOEXEC) != 0) || pipe2(errPipe, O_CLOEXEC) != 0)
		throw std::runtime_error("pipe");

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// Standard input is empty, so a program that reads it meets end of file instead of waiting.
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	if (outPath.empty())
		posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
	else
		posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
		                                 0644);
	posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
	if (!cwd.empty())
		posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

	std::vector<char*> args;
	for (const std::string& arg : argv)
		args.push_back(const_cast<char*>(arg.c_str()));
	args.push_back(nullptr);

	pid_t pid;
	int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	if (outPath.empty())
		close(outPipe[1]);
	// The parent's write ends must be closed, or the reads below would never see end of file.
	close(errPipe[1]);
	ProcessResult result;
	if (error != 0) {
		if (outPath.empty())
			close(outPipe[0]);
		close(errPipe[0]);
		result.err = std::string("spawn failed: ") + std::strerror(error);
		return result;
	}

	// Read both pipes together, so that neither fills up and blocks the child.
	pollfd fds[2] = {{errPipe[0], POLLIN, 0}, {outPath.empty() ? outPipe[0] : -1, POLLIN, 0}};
	std::string* sinks[2] = {&result.err, &result.out};
	// Counts the pipes still open. With an output file the second descriptor is -1, which poll
	// ignores.
	int open = outPath.empty() ? 2 : 1;
	char buffer[65536];
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
	while (open > 0 && std::chrono::steady_clock::now() < deadline) {
		// Waits at most a second at a time, so the deadline is checked even when the child is
		// silent.
		if (poll(fds, 2, 1000) < 0 && errno != EINTR)
			break;
		for (int i = 0; i < 2; i++) {
			if (fds[i].fd < 0 || fds[i].revents == 0)
				continue;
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
	// A child still running after its pipes are closed gets five more seconds before it is killed.
	result.exitCode = WaitForExit(pid, 5);
	return result;
}

// Gives nothing for a process that has gone or has another parent. The name may itself hold spaces
// and parentheses, so it runs from the first ( to the last ). In "12 (a) b) S 7" the last ) is at
// 8: the name is "a) b", the state is at 10 and the parent is read from 12.
std::optional<ChildInfo> ReadStat(const std::string& pidText)
{
	FILE* file = std::fopen(("/proc/" + pidText + "/stat").c_str(), "r");
	if (file == nullptr)
		return std::nullopt;
	char buffer[1024];
	size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
	std::fclose(file);
	buffer[got] = '\0';
	std::string line(buffer);
	std::string::size_type open = line.find('(');
	std::string::size_type close = line.rfind(')');
	if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
		return std::nullopt;
	ChildInfo info;
	info.pid = static_cast<pid_t>(std::atoi(pidText.c_str()));
	info.name = line.substr(open + 1, close - open - 1);
	info.state = line[close + 2];
	long parent = std::strtol(line.c_str() + close + 4, nullptr, 10);
	if (parent != getpid())
		return std::nullopt;
	return info;
}

} // namespace

void SleepMs(int milliseconds)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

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
		_exit(0);
	}
	close(channel[1]);
	// Reading comes before waitpid: a child with more output than the pipe holds would block in
	// write and never exit.
	std::string message = ReadAll(channel[0]);
	close(channel[0]);
	int status = 0;
	pid_t waited;
	do
		waited = waitpid(pid, &status, 0);
	while (waited < 0 && errno == EINTR);

	ChildResult result;
	// Even an empty output arrives with its tag, so an empty message means the child ended before
	// it could report.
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

ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutSeconds)
{
	return Spawn(argv, "", timeoutSeconds);
}

ProcessResult RunProcessIn(const std::string& cwd, const std::vector<std::string>& argv,
                           int timeoutSeconds)
{
	return Spawn(argv, "", timeoutSeconds, cwd);
}

ProcessResult RunProcessToFile(const std::vector<std::string>& argv, const std::string& outPath,
                               int timeoutSeconds)
{
	return Spawn(argv, outPath, timeoutSeconds);
}

std::vector<ChildInfo> ChildrenOfThisProcess()
{
	std::vector<ChildInfo> children;
	DIR* proc = opendir("/proc");
	if (proc == nullptr)
		return children;
	while (dirent* entry = readdir(proc)) {
		if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
			continue;
		if (std::optional<ChildInfo> info = ReadStat(entry->d_name))
			children.push_back(*info);
	}
	closedir(proc);
	return children;
}

// Returns the children not in before, matched by process id, that remain at the deadline; empty
// means all went. Zombies count until they are reaped, as /proc still lists them.
std::vector<ChildInfo> WaitForChildrenToGo(const std::vector<ChildInfo>& before, int timeoutMs)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	while (true) {
		std::vector<ChildInfo> left;
		for (const ChildInfo& child : ChildrenOfThisProcess()) {
			bool known = false;
			for (const ChildInfo& old : before)
				known = known || old.pid == child.pid;
			if (!known)
				left.push_back(child);
		}
		if (left.empty() || std::chrono::steady_clock::now() > deadline)
			return left;
		SleepMs(20);
	}
}

// The script writes each file under a .tmp name and renames it, so a file that exists is complete.
// The content is copied before the arguments are logged, so once the log appears the copying is
// over.
EditorStandIn::EditorStandIn() : fDir("foldtally-editor")
{
	fLog = fDir / "arguments";
	fCopy = fDir / "content";
	std::string script = fDir / "xdg-open";
	WriteFile(
	    script,
	    "#!/bin/sh\n"
	    "cat -- \"$1\" > '" +
	        fCopy +
	        ".tmp' 2>/dev/null\n"
	        "mv '" +
	        fCopy + ".tmp' '" + fCopy +
	        "'\n"
	        "{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '" +
	        fLog +
	        ".tmp'\n"
	        "mv '" +
	        fLog + ".tmp' '" + fLog + "'\n");
	chmod(script.c_str(), 0755);
	// The log folder must take writes from a child that dropped to nobody.
	chmod(fDir.Path().c_str(), 0777);

	const char* path = std::getenv("PATH");
	fHadPath = path != nullptr;
	fOldPath = path != nullptr ? path : "";
	std::string newPath = fDir.Path() + (fHadPath ? ":" + fOldPath : "");
	setenv("PATH", newPath.c_str(), 1);
}

EditorStandIn::~EditorStandIn()
{
	// An unset PATH is restored as unset, not as an empty one.
	if (fHadPath)
		setenv("PATH", fOldPath.c_str(), 1);
	else
		unsetenv("PATH");
}

// The log holds fields ended by NUL, the argument count first. The fields "1" and "/tmp/a" give
// back just "/tmp/a"; no log by the deadline gives nullopt.
std::optional<std::vector<std::string>> EditorStandIn::WaitForArguments(int timeoutMs)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	while (!Exists(fLog)) {
		if (std::chrono::steady_clock::now() >= deadline)
			return std::nullopt;
		SleepMs(10);
	}
	std::string log = ReadFile(fLog);
	std::vector<std::string> fields;
	std::string::size_type start = 0;
	while (start < log.size()) {
		std::string::size_type end = log.find('\0', start);
		if (end == std::string::npos)
			end = log.size();
		fields.push_back(log.substr(start, end - start));
		start = end + 1;
	}
	if (fields.empty())
		return fields;
	// The first field is the count; the rest are the arguments.
	std::vector<std::string> arguments(fields.begin() + 1, fields.end());
	// A wrong count becomes an extra first element, so a comparison with the expected arguments
	// fails and shows why.
	if (std::to_string(arguments.size()) != fields[0])
		arguments.insert(arguments.begin(), "<count " + fields[0] + " does not match>");
	return arguments;
}

std::string EditorStandIn::SeenContent() const
{
	return Exists(fCopy) ? ReadFile(fCopy) : std::string("<no copy>");
}

bool EditorStandIn::WasStarted() const
{
	return Exists(fLog);
}

// Needed between two launches, or WaitForArguments would return at once with the earlier log.
void EditorStandIn::Reset()
{
	unlink(fLog.c_str());
	unlink(fCopy.c_str());
}

} // namespace fixture
