/*
 * Puts a test's command under strace so that chosen system calls fail, once a single trial run has
 * shown that tracing works here; the answer is kept for the life of the process.
 */
#include "FaultInjection.h"

#include <cstdlib>

#include "ProgramRun.h"

namespace fixture {

bool CanInjectFaults()
{
	static const bool sCan = [] {
		if (FindProgram("strace").empty())
			return false;
		return RunProcess({"strace", "-f", "-qq", "-o", "/dev/null", "true"}).exitCode == 0;
	}();
	return sCan;
}

std::vector<std::string> Injecting(const std::string& path, const std::string& inject,
	std::vector<std::string> command)
{
	const char* options = std::getenv("ASAN_OPTIONS");
	std::string sanitizer = options != nullptr && *options != '\0' ? options : "";
	// For an option given twice the sanitizer takes the last one, so this overrides a leak setting
	// from the caller's environment and keeps its other options.
	std::vector<std::string> traced = {"env", "ASAN_OPTIONS=" + sanitizer + ":detect_leaks=0",
		"strace", "-f", "-qq", "-o", "/dev/null"};
	if (!path.empty())
		traced.insert(traced.end(), {"-P", path});
	traced.insert(traced.end(), {"-e", "inject=" + inject});
	traced.insert(traced.end(), command.begin(), command.end());
	return traced;
}

} // namespace fixture
