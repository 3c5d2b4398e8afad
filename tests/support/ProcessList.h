#ifndef FOLDTALLY_TESTS_PROCESS_LIST_H
#define FOLDTALLY_TESTS_PROCESS_LIST_H

// This process's children as /proc shows them, for tests that check that
// nothing is left running or unreaped.

#include <string>
#include <sys/types.h>
#include <vector>

namespace fixture {

// The processes whose parent is this process, with their state letter
// ('Z' for a zombie), read from /proc.
struct ChildInfo {
	pid_t pid;
	char state;
	std::string name;
};
std::vector<ChildInfo> ChildrenOfThisProcess();

// Waits (at most timeoutMs) until this process has no children but those in
// `before`, and returns those left, zombies included.
std::vector<ChildInfo> WaitForChildrenToGo(const std::vector<ChildInfo>& before, int timeoutMs);

} // namespace fixture

#endif
