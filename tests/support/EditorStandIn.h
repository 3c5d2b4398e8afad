#ifndef FOLDTALLY_TESTS_EDITOR_STAND_IN_H
#define FOLDTALLY_TESTS_EDITOR_STAND_IN_H

#include <optional>
#include <string>
#include <vector>

#include "FixtureTree.h"
#include "ScopedVariable.h"

namespace fixture {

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

} // namespace fixture

#endif
