#ifndef FOLDTALLY_CLI_PROGRAM_FRONT_H
#define FOLDTALLY_CLI_PROGRAM_FRONT_H

// What foldtally-list and foldtally-diff do alike as programs: answer
// --help and --version, refuse a wrong command line, and make sure that what they
// wrote to standard output reached it.

#include <string>

struct ProgramFront {
	// The program's name, as its messages begin with it.
	const char* name;
	// What --help shows after "Usage: NAME ".
	const char* usage;
	// The exit status of a wrong command line, and of output that could not
	// be written.
	int usageStatus;
	int failureStatus;

	// Says what is wrong with the command line and where help is, on
	// standard error; returns `usageStatus`.
	int UsageFailure(const std::string& message) const;
	// Closes standard output and checks that it was written whole: 0, or
	// `failureStatus` with a message.
	int CloseOutput() const;
	// "Usage: NAME " and the usage on standard output, then CloseOutput().
	int PrintHelp() const;
	// "NAME (Foldtally) VERSION" on standard output, then CloseOutput().
	int PrintVersion(const char* version) const;
};

#endif
