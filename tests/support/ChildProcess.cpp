#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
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

void SleepMs(int milliseconds)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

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
	if (!setup.chrootTo.empty()) {
		if (chroot(setup.chrootTo.c_str()) != 0 || chdir("/") != 0)
			ChildSkip(fd, "chroot not possible");
	}
	if (setup.fileLimit > 0) {
		rlimit limit;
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
			waitpid(pid, &status, 0);
			return -3;
		}
		SleepMs(5);
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Where a started program's standard streams come from, and what else it
// gets.
struct ChildStreams {
	int input = -1;
	int output = -1;
	int error = -1;
	int passed = -1; // handed on as ChildProcess::kPassedDescriptor, if given
	std::string cwd;
};

std::vector<char*> PointersTo(std::vector<std::string>& strings)
{
	std::vector<char*> pointers;
	for (std::string& string : strings)
		pointers.push_back(string.data());
	pointers.push_back(nullptr);
	return pointers;
}

// Moves `fd` above the standard streams and the passed descriptor's
// number, so that setting those up cannot close it.
int AboveChildStreams(int fd)
{
	return fd >= 0 && fd <= ChildProcess::kPassedDescriptor
		? fcntl(fd, F_DUPFD_CLOEXEC, ChildProcess::kPassedDescriptor + 1)
		: fd;
}

// Starts argv with the given streams, in a child that ends at the latest
// with the thread that started it. Returns its process id, or -1 with the
// reason in `problem`. Between fork and exec the child makes only calls
// that are safe in a child of a process with threads.
pid_t StartChild(const std::vector<std::string>& argv, const std::vector<std::string>* environment,
	const ChildStreams& streams, std::string* problem)
{
	if (argv.empty()) {
		*problem = std::strerror(EINVAL);
		return -1;
	}
	std::string program = argv[0].find('/') == std::string::npos ? FindProgram(argv[0]) : argv[0];
	if (program.empty()) {
		*problem = std::strerror(ENOENT);
		return -1;
	}
	std::vector<std::string> argumentCopy = argv;
	std::vector<char*> arguments = PointersTo(argumentCopy);
	std::vector<std::string> environmentCopy;
	std::vector<char*> variables;
	if (environment != nullptr) {
		environmentCopy = *environment;
		variables = PointersTo(environmentCopy);
	}
	char** envp = environment != nullptr ? variables.data() : environ;
	// The child's errno, should it fail before its program runs.
	int report[2];
	if (pipe2(report, O_CLOEXEC) != 0) {
		*problem = std::strerror(errno);
		return -1;
	}
	pid_t parent = getpid();
	pid_t pid = fork();
	if (pid == 0) {
		int input = AboveChildStreams(streams.input);
		int output = AboveChildStreams(streams.output);
		int error = AboveChildStreams(streams.error);
		int passed = AboveChildStreams(streams.passed);
		int reportEnd = AboveChildStreams(report[1]);
		bool ready = prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == parent
			&& dup2(input, STDIN_FILENO) >= 0 && dup2(output, STDOUT_FILENO) >= 0
			&& dup2(error, STDERR_FILENO) >= 0
			&& (passed < 0 || dup2(passed, ChildProcess::kPassedDescriptor) >= 0)
			&& (streams.cwd.empty() || chdir(streams.cwd.c_str()) == 0);
		if (ready)
			execve(program.c_str(), arguments.data(), envp);
		int failure = errno;
		ssize_t ignored = write(reportEnd, &failure, sizeof failure);
		(void)ignored;
		_exit(127);
	}
	close(report[1]);
	if (pid < 0) {
		*problem = std::strerror(errno);
		close(report[0]);
		return -1;
	}
	int failure = 0;
	ssize_t got;
	do
		got = read(report[0], &failure, sizeof failure);
	while (got < 0 && errno == EINTR);
	close(report[0]);
	if (got == static_cast<ssize_t>(sizeof failure)) {
		waitpid(pid, nullptr, 0);
		*problem = std::strerror(failure);
		return -1;
	}
	return pid;
}

// A file for a child's output, gone from its folder at once: it lives as
// long as its descriptors.
int AnonymousFile()
{
	const char* base = std::getenv("TMPDIR");
	std::string pattern =
		std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/foldtally-output-XXXXXX";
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
	int open = outPipe[0] >= 0 ? 2 : 1;
	char buffer[65536];
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
	while (open > 0 && std::chrono::steady_clock::now() < deadline) {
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
	result.exitCode = WaitForExit(pid, 5);
	return result;
}

// PATH with `folder` first.
std::string WithFolderFirst(const std::string& folder)
{
	const char* path = std::getenv("PATH");
	return path != nullptr ? folder + ":" + path : folder;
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
		_exit(0);
	}
	close(channel[1]);
	std::string message = ReadAll(channel[0]);
	close(channel[0]);
	int status = 0;
	pid_t waited;
	do
		waited = waitpid(pid, &status, 0);
	while (waited < 0 && errno == EINTR);

	ChildResult result;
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

Environment::Environment()
{
	for (char** entry = environ; *entry != nullptr; entry++) {
		const char* equals = std::strchr(*entry, '=');
		if (equals != nullptr)
			fVariables[std::string(*entry, equals - *entry)] = equals + 1;
	}
}

void Environment::Set(const std::string& name, const std::string& value)
{
	fVariables[name] = value;
}

void Environment::Unset(const std::string& name)
{
	fVariables.erase(name);
}

std::vector<std::string> Environment::Entries() const
{
	std::vector<std::string> entries;
	for (const auto& [name, value] : fVariables)
		entries.push_back(name + "=" + value);
	return entries;
}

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
	while (fPid > 0 && !fStatus) {
		int status = 0;
		pid_t result = waitpid(fPid, &status, WNOHANG);
		if (result == fPid) {
			fSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
			fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + fSignal;
			break;
		}
		if (result < 0 || std::chrono::steady_clock::now() >= deadline)
			break;
		SleepMs(20);
	}
	return fStatus;
}

bool ChildProcess::IsRunning()
{
	return fPid > 0 && !WaitForExit(std::chrono::milliseconds(0));
}

void ChildProcess::Signal(int signal)
{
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
		SleepMs(20);
	}
	return true;
}

std::string ChildProcess::ErrorOutput() const
{
	return ReadFrom(fError);
}

std::string FindProgram(const std::string& program)
{
	const char* path = std::getenv("PATH");
	std::string folders = path != nullptr ? path : "/usr/bin:/bin";
	std::string::size_type start = 0;
	while (start <= folders.size()) {
		std::string::size_type end = folders.find(':', start);
		if (end == std::string::npos)
			end = folders.size();
		std::string folder = folders.substr(start, end - start);
		std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
		struct stat status;
		if (stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)
			&& access(candidate.c_str(), X_OK) == 0)
			return candidate;
		start = end + 1;
	}
	return std::string();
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

EditorStandIn::EditorStandIn() :
	fDir("foldtally-editor"),
	fPath("PATH", WithFolderFirst(fDir.Path()))
{
	fLog = fDir / "arguments";
	fCopy = fDir / "content";
	fStarts = fDir / "starts";
	std::string script = fDir / "xdg-open";
	WriteFile(script,
		"#!/bin/sh\n"
		"echo >> '"
			+ fStarts
			+ "'\n"
			  "cat -- \"$1\" > '"
			+ fCopy
			+ ".tmp' 2>/dev/null\n"
			  "mv '"
			+ fCopy + ".tmp' '" + fCopy
			+ "'\n"
			  "{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '"
			+ fLog
			+ ".tmp'\n"
			  "mv '"
			+ fLog + ".tmp' '" + fLog + "'\n");
	chmod(script.c_str(), 0755);
	// The log folder must take writes from a child that dropped to nobody.
	chmod(fDir.Path().c_str(), 0777);
}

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

int EditorStandIn::Starts() const
{
	std::string starts = Exists(fStarts) ? ReadFile(fStarts) : std::string();
	return static_cast<int>(std::count(starts.begin(), starts.end(), '\n'));
}

void EditorStandIn::Reset()
{
	unlink(fLog.c_str());
	unlink(fCopy.c_str());
	unlink(fStarts.c_str());
}

} // namespace fixture
