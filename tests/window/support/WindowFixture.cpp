/*
 * Catches what would be opened on the desktop: the constructor writes a logging script and puts
 * its folder first on PATH, Calls reads the log back, and the destructor restores PATH.
 */
#include "WindowFixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace windowtest {

FakeOpener::FakeOpener(const std::string& folder) : fFolder(folder), fLog(folder + "/opened.txt")
{
	std::string script = folder + "/xdg-open";
	std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << fLog << "'\n";
	chmod(script.c_str(), 0755);
	const char* path = getenv("PATH");
	fOldPath = path != nullptr ? path : "/usr/bin:/bin";
	setenv("PATH", (folder + ":" + fOldPath).c_str(), 1);
}

FakeOpener::~FakeOpener()
{
	setenv("PATH", fOldPath.c_str(), 1);
}

std::vector<std::string> FakeOpener::Calls() const
{
	std::vector<std::string> calls;
	// Before the first call there is no log file, which reads as no lines.
	std::ifstream in(fLog);
	for (std::string line; std::getline(in, line);)
		calls.push_back(line);
	return calls;
}

} // namespace windowtest
