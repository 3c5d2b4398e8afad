#ifndef FOLDTALLY_TESTS_PROGRAM_RUN_H
#define FOLDTALLY_TESTS_PROGRAM_RUN_H

// Running a program to its end and collecting what it wrote.

#include <string>
#include <vector>

#include "ProgramStart.h"

namespace fixture {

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

} // namespace fixture

#endif
