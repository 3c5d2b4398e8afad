#ifndef FOLDTALLY_COMMAND_LINE_H
#define FOLDTALLY_COMMAND_LINE_H

#include <string>
#include <vector>

#include "ListingJob.h"

// What the command line asks for.
struct CommandLine {
	enum class Action { List, Help, Version, UsageError };

	Action action = Action::List;
	ListingOptions options;
	std::string directory;
	std::string output;	// empty: standard output
	std::string error;	// for UsageError
};

// Reads the arguments after the program name. Subdirectories are listed
// unless --no-subdirs; links, data columns and the editor only when asked.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

#endif
