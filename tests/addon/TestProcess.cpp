/*
 * Runs child programs for tests and collects their exit status and output. A child gets its
 * variables from a TestEnvironment, which starts as a copy of this process's own, and writes
 * stdout and stderr to two temporary files that can be read back by path. Start must succeed
 * before there is anything to wait for; after that, WaitForExit is the one place that reaps the
 * child, and IsRunning and Kill both go through it. RunCommand puts these steps together for a
 * single command.
 */
#include "TestProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

std::string ReadWholeFile(const std::string& path)
{
	std::ifstream stream(path, std::ios::binary);
	std::ostringstream text;
	text << stream.rdbuf();
	return text.str();
}

std::string CreateTemporaryFile()
{
	char name[] = "/tmp/foldtally-test-XXXXXX";
	int descriptor = mkstemp(name);
	// The fallback still gives the child a path it can open, but its output is then lost and reads
	// back as empty.
	if (descriptor < 0)
		return "/dev/null";
	close(descriptor);
	return name;
}

// The pointers lead into `strings`, which must outlive them and stay unchanged; the closing null
// is the end mark that argv and envp need.
std::vector<char*> PointersTo(std::vector<std::string>& strings)
{
	std::vector<char*> pointers;
	for (std::string& string : strings)
		pointers.push_back(string.data());
	pointers.push_back(nullptr);
	return pointers;
}

} // namespace

TestEnvironment::TestEnvironment()
{
	for (char** entry = environ; *entry != nullptr; entry++) {
		const char* equals = strchr(*entry, '=');
		// Splits at the first '=', so "A=b=c" gives the name "A" and the value "b=c".
		if (equals != nullptr)
			fVariables[std::string(*entry, equals - *entry)] = equals + 1;
	}
}

void TestEnvironment::Set(const std::string& name, const std::string& value)
{
	fVariables[name] = value;
}

void TestEnvironment::Unset(const std::string& name)
{
	fVariables.erase(name);
}

std::vector<std::string> TestEnvironment::Entries() const
{
	std::vector<std::string> entries;
	for (const auto& [name, value] : fVariables)
		entries.push_back(name + "=" + value);
	return entries;
}

ChildProcess::~ChildProcess()
{
	Kill();
	for (const std::string& path : {fOutputPath, fErrorPath}) {
		if (path.rfind("/tmp/", 0) == 0)
			unlink(path.c_str());
	}
}

bool ChildProcess::Start(const std::vector<std::string>& arguments,
                         const TestEnvironment& environment, int passedDescriptor)
{
	fOutputPath = CreateTemporaryFile();
	fErrorPath = CreateTemporaryFile();

	// No stdin: the programs under test must not wait for a terminal.
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 1, fOutputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
	                                 0600);
	posix_spawn_file_actions_addopen(&actions, 2, fErrorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
	                                 0600);
	if (passedDescriptor >= 0)
		posix_spawn_file_actions_adddup2(&actions, passedDescriptor, kPassedDescriptor);

	std::vector<std::string> argumentCopy = arguments;
	std::vector<std::string> environmentCopy = environment.Entries();
	std::vector<char*> argv = PointersTo(argumentCopy);
	std::vector<char*> envp = PointersTo(environmentCopy);
	int error = posix_spawnp(&fPid, argv[0], &actions, nullptr, argv.data(), envp.data());
	posix_spawn_file_actions_destroy(&actions);
	if (error != 0) {
		fPid = -1;
		return false;
	}
	fStatus.reset();
	return true;
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout)
{
	auto deadline = std::chrono::steady_clock::now() + timeout;
	// A stored status ends the loop at once, so a child already reaped is not waited for again.
	while (fPid > 0 && !fStatus) {
		int status = 0;
		pid_t result = waitpid(fPid, &status, WNOHANG);
		if (result == fPid) {
			// A child ended by SIGKILL (9) reports 128 + 9 = 137.
			fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
			break;
		}
		// Checked after waitpid, so a zero timeout still polls once, which IsRunning relies on.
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

void ChildProcess::Kill()
{
	// Once reaped, the process id may belong to another process, so it must not be signalled.
	if (!IsRunning())
		return;
	kill(fPid, SIGKILL);
	WaitForExit(std::chrono::seconds(5));
}

std::string ChildProcess::Output() const
{
	return ReadWholeFile(fOutputPath);
}

std::string ChildProcess::ErrorOutput() const
{
	return ReadWholeFile(fErrorPath);
}

CommandResult RunCommand(const std::vector<std::string>& arguments,
                         const TestEnvironment& environment, std::chrono::milliseconds timeout)
{
	CommandResult result;
	ChildProcess child;
	if (!child.Start(arguments, environment))
		return result;
	std::optional<int> status = child.WaitForExit(timeout);
	// After a timeout the status is -1, and the destructor kills the child on return.
	result.status = status.value_or(-1);
	result.output = child.Output();
	result.errorOutput = child.ErrorOutput();
	return result;
}

std::string FindProgram(const std::string& program)
{
	const char* path = getenv("PATH");
	std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
	std::string folder;
	while (std::getline(folders, folder, ':')) {
		// An empty PATH element means the current directory.
		std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
		if (access(candidate.c_str(), X_OK) == 0)
			return candidate;
	}
	return std::string();
}
