#ifndef FOLDTALLY_TESTS_ADDON_TEST_PROCESS_H
#define FOLDTALLY_TESTS_ADDON_TEST_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The environment of a child: this process's own, with some variables
// replaced or removed.
class TestEnvironment {
public:
	TestEnvironment();
	void Set(const std::string& name, const std::string& value);
	void Unset(const std::string& name);
	std::vector<std::string> Entries() const;

private:
	std::map<std::string, std::string> fVariables;
};

// A program started by a test, its output caught in files. A child still
// running when the object goes is killed, so a failing test leaves none.
class ChildProcess {
public:
	ChildProcess() = default;
	ChildProcess(const ChildProcess&) = delete;
	ChildProcess& operator=(const ChildProcess&) = delete;
	~ChildProcess();

	// The descriptor number at which the child finds `passedDescriptor`.
	static constexpr int kPassedDescriptor = 3;

	// Starts `arguments` (argv[0] looked up in PATH when it has no slash),
	// with stdin on /dev/null and, if given, `passedDescriptor` handed on.
	bool Start(const std::vector<std::string>& arguments, const TestEnvironment& environment,
	           int passedDescriptor = -1);
	// The exit status once the child has ended within `timeout`; a child
	// killed by a signal reports 128 + the signal.
	std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
	bool IsRunning();
	void Kill();

	std::string Output() const;
	std::string ErrorOutput() const;

private:
	pid_t fPid = -1;
	std::optional<int> fStatus;
	std::string fOutputPath;
	std::string fErrorPath;
};

struct CommandResult {
	int status = -1;
	std::string output;
	std::string errorOutput;
};

// Runs a short command to its end (killed after `timeout`).
CommandResult RunCommand(const std::vector<std::string>& arguments,
                         const TestEnvironment& environment,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

// The full path of `program` in PATH, or empty.
std::string FindProgram(const std::string& program);

#endif
