// foldtally-diff: what changed between two listings of a tree, or two
// folders listed now, or one of each: added, removed, changed and moved
// entries, for people or for scripts. The exit status is diff's: 0 when
// the sides agree, 1 when they differ, 2 for trouble.

#include <atomic>
#include <new>
#include <cstdio>
#include <string>
#include <vector>

#include "Comparison.h"
#include "DesktopComparison.h"
#include "DiffCommandLine.h"
#include "ProgramFront.h"
#include "QuotedText.h"
#include "ComparisonRun.h"
#include "SignalWatch.h"
#include "Terminal.h"

namespace {

constexpr const char* kProgram = "foldtally-diff";

// Only kExitTrouble is a failure; kExitDifferent is an ordinary result. RunDesktopComparison's
// status is returned unchanged by Run(), so its own enum has to keep the same values.
enum ExitStatus : int {
	kExitSame = 0,
	kExitDifferent = 1,
	kExitTrouble = 2,
};

// What --help shows after "Usage: PROGRAM ".
constexpr const char* kUsage =
	"[OPTION]... OLD NEW\n"
	"Show what changed from OLD to NEW: the entries added, removed, changed\n"
	"and moved. OLD and NEW are each a folder (listed now), a listing in the\n"
	"JSON Lines form (foldtally-list --format=jsonl) or a text listing written\n"
	"by Foldtally. Entries are matched by their paths, whatever their order.\n"
	"\n"
	"      --name-status  one line per change: A, D, M or R, a tab, the path\n"
	"                     (for R: the old path, a tab, the new path)\n"
	"  -z                 with --name-status, end every field with NUL\n"
	"      --format=FORM  text (the changed parts of the tree, the default),\n"
	"                     jsonl (one JSON record per change, then a summary) or\n"
	"                     html (a web page of the changes, as foldtally-list's)\n"
	"      --color=WHEN   colour the tree: auto (on a terminal), always, never\n"
	"      --ignore-times\n"
	"                     compare types, sizes and link targets only\n"
	"      --exclude=GLOB\n"
	"                     leave out the entries GLOB matches, and what they hold\n"
	"                     (as foldtally-list takes it; may be given again)\n"
	"      --exclude-from=FILE\n"
	"                     leave out what the globs of FILE match, one a line\n"
	"  -L, --max-depth=N  compare N levels at most (1: the entries of OLD and NEW\n"
	"                     themselves; any number beyond the depth compares all)\n"
	"      --sort=name    the order of the changes (by name, the only order)\n"
	"  -j, --jobs=N       list folders with N threads in all (default: as many\n"
	"                     as the CPUs this process may run on)\n"
	"  -o, --output=FILE  write to FILE instead of standard output, all of it or\n"
	"                     nothing (not one of the sides)\n"
	"      --desktop      write the comparison to ~/compare.[OLD]-[NEW]@DATE (or\n"
	"                     FILE of -o, a page if it ends in .html), open it in the\n"
	"                     text editor (the page in the browser), and tell a\n"
	"                     failure in an alert; the older side is OLD, whatever\n"
	"                     the order given\n"
	"      --help         display this help and exit\n"
	"      --version      output version information and exit\n"
	"\n"
	"Sizes and times compare at the coarser precision of the two sides: a text\n"
	"listing's units (octets, Ko, Mo) and seconds. A move is found where both\n"
	"sides carry device and inode numbers (folders, JSON Lines listings). A\n"
	"folder's own size and time are not compared, only what it holds.\n"
	"\n"
	"A file that does not read whole as a listing (notes, a listing cut short,\n"
	"ncdu's export) is refused. A side may come through a pipe, as <(command).\n"
	"\n"
	"Exit status: 0 if the two sides agree, 1 if they differ, 2 for trouble: a\n"
	"side that cannot be read or understood, an output that is one of the\n"
	"sides, a folder within one that could not be read, an entry that could\n"
	"not be looked at, or memory exhausted.\n";

// A wrong command line and output that cannot be written are both trouble.
constexpr ProgramFront kFront = {kProgram, kUsage, kExitTrouble, kExitTrouble};

// Goes from the arguments to the exit status: read both sides, compare, check the sides, report
// remarks, write. Nothing of the comparison is written before the sides have passed their check,
// so a side that turns out to be faulty leaves no partial result behind.
int Run(int argc, char** argv)
{
	DiffCommandLine line = ParseDiffCommandLine(std::vector<std::string>(argv + 1, argv + argc));
	switch (line.action) {
		case DiffCommandLine::Action::Help:
			return kFront.PrintHelp();
		case DiffCommandLine::Action::Version:
			return kFront.PrintVersion(FOLDTALLY_VERSION);
		case DiffCommandLine::Action::UsageError:
			// A refused selection still goes to the desktop path, which tests for UsageError first
			// and shows an alert; the message on standard error alone could go unseen there.
			if (line.desktop)
				return RunDesktopComparison(line);
			return kFront.UsageFailure(line.error);
		case DiffCommandLine::Action::Compare:
			break;
	}
	// The desktop comparison branches off before any reading, since it reads the sides itself,
	// decides which one is older and chooses the form from the output's name.
	if (line.desktop)
		return RunDesktopComparison(line);

	// Owns the entries that the comparison is built from; declared before it, so that they are
	// destroyed after it.
	Sides sides;
	std::string problem;
	// This also refuses an output file that is one of the sides, which has to happen before
	// WriteFileWhole() opens that file.
	if (!ReadSides(line, &sides, &problem)) {
		fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
		return kExitTrouble;
	}
	Comparison comparison(*sides.before, *sides.after, line.settings);
	comparison.Run();
	// Has to follow Run(): a path listed twice, or one without its folder, shows only once the
	// entries have been gone through.
	if (!CheckSides(sides, line, &problem)) {
		fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
		return kExitTrouble;
	}
	// Remarks go to standard error, so that standard output carries the comparison alone and a
	// script can parse it. Notes leave the exit status as it is, while the two lists after them
	// turn it into trouble at the end.
	for (const std::string& note : comparison.Notes())
		fprintf(stderr, "%s: note: %s\n", kProgram, note.c_str());
	for (const std::string& folder : comparison.UnreadFolders())
		fprintf(stderr, "%s: %s: what it holds could not be read and is not compared\n", kProgram,
			folder.c_str());
	for (const std::string& entry : comparison.Uncompared())
		fprintf(stderr, "%s: %s: could not be looked at and is not compared\n", kProgram,
			entry.c_str());

	// With auto, -o rules colour out even when standard output is a terminal, because the bytes go
	// to the file instead. With always, the file gets colour too. Only the tree form uses the
	// setting.
	bool color = line.color == DiffCommandLine::Color::kAlways
		|| (line.color == DiffCommandLine::Color::kAuto && line.output.empty()
			&& BPrivate::IsTerminal(stdout));
	if (line.output.empty()) {
		// The stream overload flushes before it answers, so an error met only when buffered bytes
		// go out, such as a full disk, still counts as a failed write.
		if (!WriteComparison(line, comparison, stdout, color)) {
			fprintf(stderr, "%s: cannot write to standard output: %s\n", kProgram,
				status_text(BPrivate::LastErrorStatus()));
			return kExitTrouble;
		}
	} else if (status_t status = WriteFileWhole(line.output,
				   [&](const ByteWriter& write) {
					   // The result can be dropped: the writer that WriteFileWhole() passes in
					   // records a failed write in the status returned below.
					   WriteComparison(line, comparison, write, color);
				   });
			   status != B_OK) {
		fprintf(stderr, "%s: cannot write %s: %s\n", kProgram,
			QuotedForMessage(line.output).c_str(), status_text(status));
		return kExitTrouble;
	}
	// Trouble outranks the result, though the comparison has been written by now: what could not
	// be read may hide changes. One unread folder gives 2, whether three changes were found or
	// none.
	if (!comparison.UnreadFolders().empty() || !comparison.Uncompared().empty())
		return kExitTrouble;
	return comparison.Changes().empty() ? kExitSame : kExitDifferent;
}

} // namespace

// Out of memory, the comparison ends as diff's does: with a message and the
// status of trouble, and nothing half written (an output file is given its
// old content back as the stack unwinds).
int main(int argc, char** argv)
{
	// Covers the reading threads too, since ReadSides() catches what they throw and throws it
	// again on this thread.
	try {
		return Run(argc, argv);
	} catch (const std::bad_alloc&) {
		fprintf(stderr, "%s: memory exhausted\n", kProgram);
		return kExitTrouble;
	}
}
