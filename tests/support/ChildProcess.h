#ifndef FOLDTALLY_TESTS_CHILD_PROCESS_H
#define FOLDTALLY_TESTS_CHILD_PROCESS_H

// A program kept running in the background while a test works with it.
// This header also brings the other process helpers that the tests use
// with it: forked children (ForkedChild.h), programs run to their end
// (ProgramRun.h), this process's children (ProcessList.h) and the
// editor's stand-in (EditorStandIn.h).

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "EditorStandIn.h"
#include "ForkedChild.h"
#include "ProcessList.h"
#include "ProgramRun.h"
#include "ProgramStart.h"

namespace fixture {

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
	static constexpr int kPassedDescriptor = kPassedDescriptorNumber;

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

} // namespace fixture

#endif
