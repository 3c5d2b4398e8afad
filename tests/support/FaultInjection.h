#ifndef FOLDTALLY_TESTS_FAULT_INJECTION_H
#define FOLDTALLY_TESTS_FAULT_INJECTION_H

// Failing system calls injected into a program that a test runs, with
// strace's fault injection (-e inject=SYSCALL:error=E[:when=N]).

#include <string>
#include <vector>

namespace fixture {

// Whether strace is installed and this process may trace its children.
bool CanInjectFaults();

// `command` run under strace, failing the system calls that `inject` names
// when they touch `path` (any, when empty; a folder's path also catches
// the calls relative to it, and strace counts a call's turn, when=N, among
// those and per thread). The leak check of a sanitizer build, which cannot
// work in a traced process and says so on standard error, is off.
std::vector<std::string> Injecting(const std::string& path, const std::string& inject,
	std::vector<std::string> command);

} // namespace fixture

#endif
