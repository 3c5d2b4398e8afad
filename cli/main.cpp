// foldtally-list: the listing of a directory tree, for scripts and for
// machines without a desktop. The bytes are those the options window's
// "Go !!" writes for the same options.

#include <Entry.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ListingJob.h"

namespace {

constexpr const char* kProgram = "foldtally-list";

void PrintUsage(FILE* stream)
{
	fprintf(stream,
		"Usage: %s [OPTION]... DIRECTORY\n"
		"Write a listing of the tree below DIRECTORY: one line per entry, in the\n"
		"order the file system gives, subdirectories drawn as an indented tree.\n"
		"\n"
		"  --no-subdirs       list DIRECTORY only, not its subdirectories\n"
		"  --symlinks         include symbolic links, marked \" (S)\" (never followed)\n"
		"  --size             add the size column (octets, Ko, Mo)\n"
		"  --createtime       add the creation time column (CT)\n"
		"  --modifiedtime     add the last-modification time column (MT)\n"
		"  -o, --output=FILE  write the listing to FILE instead of standard output\n"
		"      --show         open FILE in the text editor when done (needs -o)\n"
		"      --help         display this help and exit\n"
		"      --version      output version information and exit\n"
		"\n"
		"DIRECTORY may be a symbolic link; chains of links are followed.\n"
		"Exit status: 0 if all went well, 1 if the output could not be written,\n"
		"2 for a wrong command line or a DIRECTORY that is not a directory.\n",
		kProgram);
}

int UsageFailure(const std::string& message)
{
	fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
	fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
	return 2;
}

// The directory to list: DIRECTORY itself, or where its chain of links ends.
status_t ResolveDirectory(const std::string& path, BEntry* entry, std::string* problem)
{
	status_t status = entry->SetTo(path.c_str(), true);
	if (status == B_LINK_LIMIT) {
		*problem = "too many levels of symbolic links";
		return status;
	}
	if (status != B_OK || !entry->Exists()) {
		*problem = "no such directory";
		return B_ENTRY_NOT_FOUND;
	}
	if (!entry->IsDirectory()) {
		*problem = "not a directory";
		return B_NOT_A_DIRECTORY;
	}
	return B_OK;
}

// Writes the listing to the output file, or to standard output.
status_t RunListing(const CommandLine& line, const BEntry& directory)
{
	if (!line.output.empty())
		return WriteListing(directory, line.output.c_str(), line.options);
	std::string text = BuildListing(directory, line.options);
	if (!text.empty() && fwrite(text.data(), 1, text.size(), stdout) != text.size())
		return B_FROM_POSIX_ERROR(errno);
	if (fflush(stdout) != 0)
		return B_FROM_POSIX_ERROR(errno);
	return B_OK;
}

} // namespace

int main(int argc, char** argv)
{
	CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
	switch (line.action) {
		case CommandLine::Action::Help:
			PrintUsage(stdout);
			return 0;
		case CommandLine::Action::Version:
			printf("%s (Foldtally) %s\n", kProgram, FOLDTALLY_VERSION);
			return 0;
		case CommandLine::Action::UsageError:
			return UsageFailure(line.error);
		case CommandLine::Action::List:
			break;
	}

	BEntry directory;
	std::string problem;
	if (ResolveDirectory(line.directory, &directory, &problem) != B_OK) {
		fprintf(stderr, "%s: '%s': %s\n", kProgram, line.directory.c_str(), problem.c_str());
		return 2;
	}

	status_t status = RunListing(line, directory);
	if (status != B_OK) {
		const char* target = line.output.empty() ? "standard output" : line.output.c_str();
		fprintf(stderr, "%s: cannot write '%s': %s\n", kProgram, target, status_text(status));
		return 1;
	}
	return 0;
}
