#ifndef FOLDTALLY_COMMAND_LINE_H
#define FOLDTALLY_COMMAND_LINE_H

#include <string>
#include <vector>

#include "ListingJob.h"

// What the command line asks for.
struct CommandLine {
	enum class Action {
		List,
		Help,
		Version,
		UsageError
	};
	enum class Progress {
		WhenTerminal,
		Always,
		Never
	};

	Action action = Action::List;
	ListingOptions options;
	std::string directory;
	std::string output; // empty, or "-": standard output
	int32 jobs = 0; // 0: one thread for each processor
	bool quiet = false;
	bool summary = false; // also when standard error is no terminal
	Progress progress = Progress::WhenTerminal;
	// Read and keep the folder's entry count in the user's cache folder, so
	// that the progress of the next listing can say how far it is.
	bool useCache = true;
	std::string error; // for UsageError

	bool WritesToStandardOutput() const { return output.empty() || output == "-"; }
};

// Reads the arguments after the program name. Subdirectories are listed
// unless --no-subdirs; links, data columns and the editor only when asked.
// The globs of an --exclude-from file are read here, in their place among
// the --exclude ones; a file that cannot be read is a usage error.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

#endif
