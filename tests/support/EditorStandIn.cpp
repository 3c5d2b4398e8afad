/*
 * Puts a recording xdg-open script first on PATH and reads back what it recorded. The script and
 * the object share three files: one line per start, a copy of the opened file, and the argument
 * log. The log is written last, so its presence means the copy step is over too.
 */
#include "EditorStandIn.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fixture {

namespace {

// PATH with `folder` first.
std::string WithFolderFirst(const std::string& folder)
{
	const char* path = std::getenv("PATH");
	return path != nullptr ? folder + ":" + path : folder;
}

} // namespace

// fDir is declared before fPath, so the folder exists when PATH is built from it.
EditorStandIn::EditorStandIn() :
	fDir("foldtally-editor"),
	fPath("PATH", WithFolderFirst(fDir.Path()))
{
	fLog = fDir / "arguments";
	fCopy = fDir / "content";
	fStarts = fDir / "starts";
	std::string script = fDir / "xdg-open";
	// Copy and log are each written under a .tmp name and then moved, so a polling test sees a
	// whole file or none. For one argument "a b" the log holds "1", NUL, "a b", NUL.
	WriteFile(script,
		"#!/bin/sh\n"
		"echo >> '"
			+ fStarts
			+ "'\n"
			  "cat -- \"$1\" > '"
			+ fCopy
			+ ".tmp' 2>/dev/null\n"
			  "mv '"
			+ fCopy + ".tmp' '" + fCopy
			+ "'\n"
			  "{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '"
			+ fLog
			+ ".tmp'\n"
			  "mv '"
			+ fLog + ".tmp' '" + fLog + "'\n");
	chmod(script.c_str(), 0755);
	// The log folder must take writes from a child that dropped to nobody.
	chmod(fDir.Path().c_str(), 0777);
}

std::optional<std::vector<std::string>> EditorStandIn::WaitForArguments(int timeoutMs)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	while (!Exists(fLog)) {
		if (std::chrono::steady_clock::now() >= deadline)
			return std::nullopt;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	std::string log = ReadFile(fLog);
	std::vector<std::string> fields;
	std::string::size_type start = 0;
	while (start < log.size()) {
		// Searching for NUL keeps spaces, newlines and empty arguments intact.
		std::string::size_type end = log.find('\0', start);
		if (end == std::string::npos)
			end = log.size();
		fields.push_back(log.substr(start, end - start));
		start = end + 1;
	}
	if (fields.empty())
		return fields;
	// The first field is the count; the rest are the arguments.
	std::vector<std::string> arguments(fields.begin() + 1, fields.end());
	// A wrong count is put in front as an extra argument, so a test comparing the list fails with
	// a readable reason.
	if (std::to_string(arguments.size()) != fields[0])
		arguments.insert(arguments.begin(), "<count " + fields[0] + " does not match>");
	return arguments;
}

std::string EditorStandIn::SeenContent() const
{
	return Exists(fCopy) ? ReadFile(fCopy) : std::string("<no copy>");
}

bool EditorStandIn::WasStarted() const
{
	// The log appears at the end of the script, so this can still be false when Starts already
	// counts the run.
	return Exists(fLog);
}

int EditorStandIn::Starts() const
{
	std::string starts = Exists(fStarts) ? ReadFile(fStarts) : std::string();
	return static_cast<int>(std::count(starts.begin(), starts.end(), '\n'));
}

void EditorStandIn::Reset()
{
	// A file that does not exist yet is no problem, as the results are ignored. A script still
	// running could write its files again after this.
	unlink(fLog.c_str());
	unlink(fCopy.c_str());
	unlink(fStarts.c_str());
}

} // namespace fixture
