#ifndef FOLDTALLY_TESTS_CHILD_PROCESS_H
#define FOLDTALLY_TESTS_CHILD_PROCESS_H

// Running code in forked children (as nobody, with a low descriptor limit,
// in a chroot), running programs to their end or in the background, and a
// stand-in for the desktop's file opener.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "FixtureTree.h"
#include "ScopedVariable.h"

namespace fixture {

struct ChildSetup {
	bool asNobody = false; // drop to uid/gid 65534 with no extra groups
	long fileLimit = 0; // when not 0, the soft RLIMIT_NOFILE
	long processLimit = 0; // when not 0, RLIMIT_NPROC (counts only as nobody)
	std::string chrootTo; // when not empty, chroot there and chdir("/")
};

// What a forked child handed back. `ran` is false when the child could not
// be set up as asked (skipReason says why) or died (failure says how).
struct ChildResult {
	bool ran = false;
	std::string output;
	std::string skipReason;
	std::string failure;
};

// Forks, sets the child up, runs `body` there and returns the text it
// produced, passed back through a pipe (so the result does not depend on
// anybody's waiting for the child). No test assertion may run in the body.
ChildResult RunInChild(const ChildSetup& setup, const std::function<std::string()>& body);

// The environment of a program: this process's own as it was when the
// object was made, with some variables replaced or removed.
class Environment {
public:
	Environment();
	void Set(const std::string& name, const std::string& value);
	void Unset(const std::string& name);
	std::vector<std::string> Entries() const;

private:
	std::map<std::string, std::string> fVariables;
};

struct ProcessResult {
	int exitCode = -1; // -1 when killed by a signal
	std::string out;
	std::string err;
};

// Runs argv (argv[0] looked up in PATH when it has no slash) with standard
// input from /dev/null and this process's environment, and collects both
// outputs; it returns once the program has ended and closed them, and so
// has any program that it started and that shares them. Kills it after
// timeoutSeconds. A program that cannot be started gives exit code -1 and
// "spawn failed: REASON" as its standard error.
ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutSeconds = 120);
// The same, started in the folder cwd.
ProcessResult RunProcessIn(const std::string& cwd, const std::vector<std::string>& argv,
	int timeoutSeconds = 120);
// The same with standard output going to a file.
ProcessResult RunProcessToFile(const std::vector<std::string>& argv, const std::string& outPath,
	int timeoutSeconds = 120);
// The same in the given environment.
ProcessResult RunProcessWith(const Environment& environment, const std::vector<std::string>& argv,
	int timeoutSeconds = 120);

// A program started in the background, with standard input on /dev/null and
// its outputs caught in files of their own. It is killed when the object
// goes, and at the latest when the thread that started it ends (its parent
// death signal), so that no test leaves one behind, even a test that is
// killed itself.
class ChildProcess {
public:
	ChildProcess() = default;
	ChildProcess(const ChildProcess&) = delete;
	ChildProcess& operator=(const ChildProcess&) = delete;
	~ChildProcess();

	// The descriptor number at which the child finds `passedDescriptor`.
	static constexpr int kPassedDescriptor = 3;

	// Starts argv (argv[0] looked up in PATH when it has no slash), with
	// `passedDescriptor`, if given, handed on.
	bool Start(const std::vector<std::string>& argv, const Environment& environment = {},
		int passedDescriptor = -1);
	// The exit status once the child has ended within `timeout`; a child
	// killed by a signal reports 128 + the signal.
	std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
	// The signal that ended the child; 0 while it runs or when it exited.
	int EndingSignal() const { return fSignal; }
	bool IsRunning();
	void Signal(int signal);
	void Kill();
	// Whether standard error holds `text` within `timeout`, or by the time
	// the child ended.
	bool WaitForErrorOutput(const std::string& text, std::chrono::milliseconds timeout);

	std::string ErrorOutput() const;
	pid_t Pid() const { return fPid; }

private:
	pid_t fPid = -1;
	std::optional<int> fStatus;
	int fSignal = 0;
	// Unlinked files: they go with the descriptors.
	int fOutput = -1;
	int fError = -1;
};

// The full path of `program` in PATH, or empty.
std::string FindProgram(const std::string& program);

// The processes whose parent is this process, with their state letter
// ('Z' for a zombie), read from /proc.
struct ChildInfo {
	pid_t pid;
	char state;
	std::string name;
};
std::vector<ChildInfo> ChildrenOfThisProcess();

// A stand-in for the desktop's file opener: a folder holding an executable
// "xdg-open" that records its arguments, put first on PATH while the object
// lives (an Environment made meanwhile has it too). The script notes that
// it started, copies the file it is given (so that a test can check the
// file was complete when the editor started), then writes its argument
// count and arguments, NUL-separated, to the log in one rename.
class EditorStandIn {
public:
	EditorStandIn();
	EditorStandIn(const EditorStandIn&) = delete;
	EditorStandIn& operator=(const EditorStandIn&) = delete;

	// The arguments the stand-in was started with, once it has been: waits
	// at most timeoutMs for the log.
	std::optional<std::vector<std::string>> WaitForArguments(int timeoutMs);
	// The file content the stand-in saw when it started.
	std::string SeenContent() const;
	bool WasStarted() const;
	// How many times it was started.
	int Starts() const;
	void Reset();

private:
	TempDir fDir;
	std::string fLog;
	std::string fCopy;
	std::string fStarts;
	ScopedVariable fPath;
};

// Waits (at most timeoutMs) until this process has no children but those in
// `before`, and returns those left, zombies included.
std::vector<ChildInfo> WaitForChildrenToGo(const std::vector<ChildInfo>& before, int timeoutMs);

} // namespace fixture

#endif
