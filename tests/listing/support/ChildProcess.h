#ifndef FOLDTALLY_TESTS_CHILD_PROCESS_H
#define FOLDTALLY_TESTS_CHILD_PROCESS_H

// Running code in forked children (as nobody, with a low descriptor limit,
// in a chroot) and running programs, for the listing and command tests.

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "FixtureTree.h"

namespace fixture {

struct ChildSetup {
	bool asNobody = false; // drop to uid/gid 65534 with no extra groups
	long fileLimit = 0;    // when not 0, the soft RLIMIT_NOFILE
	long processLimit = 0; // when not 0, RLIMIT_NPROC (counts only as nobody)
	std::string chrootTo;  // when not empty, chroot there and chdir("/")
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

struct ProcessResult {
	int exitCode = -1; // -1 when killed by a signal
	std::string out;
	std::string err;
};

// Runs argv with posix_spawnp, standard input from /dev/null, and collects
// both outputs. Kills it after timeoutSeconds.
ProcessResult RunProcess(const std::vector<std::string>& argv, int timeoutSeconds = 120);
// The same, started in the folder cwd.
ProcessResult RunProcessIn(const std::string& cwd, const std::vector<std::string>& argv,
                           int timeoutSeconds = 120);
// The same with standard output going to a file.
ProcessResult RunProcessToFile(const std::vector<std::string>& argv, const std::string& outPath,
                               int timeoutSeconds = 120);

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
// lives. The script first copies the file it is given (so that a test can
// check the file was complete when the editor started), then writes its
// argument count and arguments, NUL-separated, to the log in one rename.
class EditorStandIn {
public:
	EditorStandIn();
	~EditorStandIn();
	EditorStandIn(const EditorStandIn&) = delete;
	EditorStandIn& operator=(const EditorStandIn&) = delete;

	// The arguments the stand-in was started with, once it has been: waits
	// at most timeoutMs for the log.
	std::optional<std::vector<std::string>> WaitForArguments(int timeoutMs);
	// The file content the stand-in saw when it started.
	std::string SeenContent() const;
	bool WasStarted() const;
	void Reset();
	const std::string& Folder() const { return fDir.Path(); }

private:
	TempDir fDir;
	std::string fLog;
	std::string fCopy;
	std::string fOldPath;
	bool fHadPath = false;
};

// Waits (at most timeoutMs) until this process has no children but those in
// `before`, and returns those left, zombies included.
std::vector<ChildInfo> WaitForChildrenToGo(const std::vector<ChildInfo>& before, int timeoutMs);

void SleepMs(int milliseconds);

} // namespace fixture

#endif
