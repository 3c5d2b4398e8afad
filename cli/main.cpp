// foldtally-list: the listing of a directory tree, for scripts and for
// machines without a desktop. The bytes are those the options window's
// "Go !!" writes for the same options.

#include <Entry.h>
#include <Path.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "ListingHistory.h"
#include "ListingJob.h"
#include "ProgramFront.h"
#include "ProgressLine.h"
#include "QuotedText.h"
#include "SignalWatch.h"
#include "Terminal.h"
#include "TextEditor.h"

namespace {

constexpr const char* kProgram = "foldtally-list";

enum ExitStatus : int {
	kExitSuccess = 0,
	kExitFailure = 1,
	kExitUsage = 2,
};

// What --help shows after "Usage: PROGRAM ".
constexpr const char* kUsage =
	"[OPTION]... DIRECTORY\n"
	"Write a listing of the tree below DIRECTORY: one line per entry, in the\n"
	"order the file system gives (or sorted, with --sort), subdirectories\n"
	"drawn as an indented tree.\n"
	"\n"
	"What is shown:\n"
	"      --no-subdirs   list DIRECTORY only, not its subdirectories\n"
	"      --symlinks     include symbolic links, marked \" (S)\" (never followed)\n"
	"      --size         add the size column (octets, Ko, Mo)\n"
	"      --createtime   add the creation time column (CT)\n"
	"      --modifiedtime\n"
	"                     add the last-modification time column (MT)\n"
	"      --du           a folder's size is its own and that of everything\n"
	"                     listed below it, a hard-linked file counted once;\n"
	"                     implies --size, and --sort=size sorts by the totals\n"
	"      --format=FORM  text (the default), jsonl (a JSON object a line),\n"
	"                     ncdu (ncdu's export, for ncdu -f), html (a page\n"
	"                     to browse: a tree to fold, a search, a size map)\n"
	"                     or csv (a record a line, for spreadsheets)\n"
	"\n"
	"Order and scope:\n"
	"      --sort=KEY     sort each folder's entries: none (the file system's\n"
	"                     order, the default), name (byte order), version (as\n"
	"                     ls -v), size (largest first), mtime or ctime (oldest\n"
	"                     first); ties go by name\n"
	"  -r, --reverse      reverse the sort order (not with none)\n"
	"      --dirsfirst    list folders before the other entries\n"
	"      --exclude=GLOB\n"
	"                     leave out the entries GLOB matches and all below them:\n"
	"                     without \"/\" it matches names (\"*.o\"), with \"/\" the\n"
	"                     path from DIRECTORY (\"src/*.o\", \"/build\"); repeatable\n"
	"      --exclude-from=FILE\n"
	"                     the globs in FILE, one a line (blank lines and lines\n"
	"                     that begin with \"#\" are skipped)\n"
	"      --exclude-caches\n"
	"                     leave out folders that hold a valid CACHEDIR.TAG\n"
	"  -x, --one-file-system\n"
	"                     do not read folders on other file systems\n"
	"  -L, --max-depth=N  list N levels at most (1: DIRECTORY's own entries; any\n"
	"                     number beyond the tree's depth lists all of it)\n"
	"\n"
	"Output and messages:\n"
	"  -o, --output=FILE  write the listing to FILE instead of standard output\n"
	"                     (\"-\" is standard output; /dev/stdout, /dev/fd/N and\n"
	"                     >(command) are written through their descriptor)\n"
	"      --show         open FILE in the text editor when done, a page in the\n"
	"                     web browser (needs -o FILE)\n"
	"  -j, --jobs=N       read folders and make the text with N threads (default:\n"
	"                     two readers and one maker for each CPU this process may\n"
	"                     use, by its affinity and its cgroup's CPU quota)\n"
	"  -q, --quiet        do not report folders that cannot be read\n"
	"      --progress     show progress on standard error even when it is not a\n"
	"                     terminal\n"
	"      --no-progress  never show progress\n"
	"      --summary      print what was listed on standard error even when it\n"
	"                     is not a terminal\n"
	"      --no-cache     neither read nor keep the folder's entry count in\n"
	"                     ~/.cache/foldtally/entry-counts, which lets the\n"
	"                     progress of the next listing say how far it is\n"
	"      --help         display this help and exit\n"
	"      --version      output version information and exit\n"
	"\n"
	"DIRECTORY may be a symbolic link; chains of links are followed.\n"
	"Excluded entries are left out of the text, jsonl and csv forms, and marked\n"
	"excluded in the ncdu form.\n"
	"A folder that cannot be read is listed with nothing below it, and a line\n"
	"\"foldtally-list: cannot read 'PATH': REASON\" goes to standard error.\n"
	"When standard error is a terminal, a progress line is shown while the\n"
	"listing is made (with the share done and the time left when the folder\n"
	"was listed before), and a summary \"N folders, M files, L links, S\n"
	"skipped\" at the end (\"links not listed\" without --symlinks).\n"
	"\n"
	"Exit status: 0 if all went well, 1 if a folder could not be read or the\n"
	"listing could not be made or written, 2 for a wrong command line or a\n"
	"DIRECTORY that is not a directory. Interrupted by SIGINT, SIGTERM or\n"
	"SIGHUP, it removes the unfinished listing (a file that was there before\n"
	"gets its old content back) and ends by that signal.\n"
	"\n"
	"Examples:\n"
	"  foldtally-list --sort=version --dirsfirst --size ~/src\n"
	"  foldtally-list --du -L 2 --exclude=.git --exclude-caches ~\n"
	"  foldtally-list --format=jsonl -x / > root.jsonl\n"
	"  foldtally-list --format=ncdu -o home.ncdu ~ && ncdu -f home.ncdu\n"
	"  foldtally-list --format=html --size --modifiedtime -o home.html ~\n"
	"  foldtally-list --format=csv --symlinks -o photos.csv ~/Pictures\n";

constexpr ProgramFront kFront = {kProgram, kUsage, kExitUsage, kExitFailure};

// The directory to list: DIRECTORY itself, or where its chain of links
// ends. On failure, the message to give and the exit status.
int ResolveDirectory(const std::string& path, BEntry* entry, std::string* problem)
{
	std::string quoted = QuotedForMessage(path);
	status_t status = entry->SetTo(path.c_str(), true);
	if (status == B_LINK_LIMIT) {
		*problem = quoted + ": too many levels of symbolic links";
		return kExitUsage;
	}
	if (status != B_OK) {
		// Only a relative path can fail to be made absolute: its base, the
		// current folder, is gone.
		*problem = path[0] != '/' && status == B_ENTRY_NOT_FOUND
			? "cannot resolve " + quoted + ": the current folder no longer exists"
			: "cannot resolve " + quoted + ": " + status_text(status);
		return kExitUsage;
	}
	off_t size = 0;
	status = entry->GetSize(&size);
	if (status == B_ENTRY_NOT_FOUND || status == B_NOT_A_DIRECTORY) {
		*problem = quoted + ": no such directory";
		return kExitUsage;
	}
	if (status != B_OK) {
		// It is there, but what it is cannot be seen (a folder above it
		// cannot be searched).
		*problem = "cannot read " + quoted + ": " + status_text(status);
		return kExitFailure;
	}
	if (!entry->IsDirectory()) {
		*problem = quoted + ": not a directory";
		return kExitUsage;
	}
	return kExitSuccess;
}

// Reports to standard error what the listing meets and how far it is.
class CommandMonitor : public ListingMonitor {
public:
	CommandMonitor(const CommandLine& line, const std::string& rootPath) :
		ListingMonitor(line.jobs),
		fQuiet(line.quiet),
		fGivenRoot(line.directory),
		fRootPath(rootPath)
	{
		bool terminal = BPrivate::IsTerminal(stderr);
		bool show = line.progress == CommandLine::Progress::Always
			|| (line.progress == CommandLine::Progress::WhenTerminal && terminal);
		// On a terminal that the listing itself is written to, the progress
		// line would go between its lines.
		if (line.progress == CommandLine::Progress::WhenTerminal && line.WritesToStandardOutput()
			&& BPrivate::IsTerminal(stdout))
			fStopWhenWriting = true;
		fProgress.Enable(show, BPrivate::TerminalColumns(stderr));
		fShowsProgress = show;
	}

	bool ShowsProgress() const override { return fShowsProgress; }
	// The entries the folder held when last listed.
	void Expect(int64 entries, bigtime_t start) { fProgress.Expect(entries, start); }

	void ProgressChanged(const ListingProgress& progress) override
	{
		if (fMessagesFailed)
			return;
		if (progress.writing && fStopWhenWriting) {
			fProgress.Erase();
			fProgress.Enable(false, 0);
			CheckMessages();
			return;
		}
		fProgress.Show(progress);
		CheckMessages();
	}

	void FolderSkipped(const char* path, status_t reason) override
	{
		if (fQuiet || fMessagesFailed)
			return;
		fProgress.Erase();
		fprintf(stderr, "%s: cannot read %s: %s\n", kProgram,
			QuotedForMessage(AsGiven(path)).c_str(), status_text(reason));
		fProgress.Redraw();
		CheckMessages();
	}

	void Finish()
	{
		if (!fMessagesFailed)
			fProgress.Erase();
	}

	// Whether a message could not be written (standard error is a pipe
	// whose reader went, a full disk): the listing was then stopped.
	bool MessagesFailed() const { return fMessagesFailed; }

private:
	// A listing whose messages are lost could have holes nobody hears of:
	// it stops, and no more is written to standard error.
	void CheckMessages()
	{
		if (ferror(stderr) == 0)
			return;
		fMessagesFailed = true;
		fProgress.Enable(false, 0);
		Cancel();
	}

	// A folder's path as the user would write it: below DIRECTORY as it
	// was given, not below where its links lead.
	std::string AsGiven(const std::string& path) const
	{
		if (path == fRootPath)
			return fGivenRoot;
		std::string base = fRootPath == "/" ? std::string() : fRootPath;
		if (path.compare(0, base.size(), base) != 0 || path[base.size()] != '/')
			return path;
		std::string given = fGivenRoot;
		while (!given.empty() && given.back() == '/')
			given.pop_back();
		return given + path.substr(base.size());
	}

	bool fQuiet;
	bool fStopWhenWriting = false;
	bool fShowsProgress = false;
	bool fMessagesFailed = false;
	std::string fGivenRoot;
	std::string fRootPath;
	ProgressLine fProgress;
};

// Links not listed are not counted: the summary says so rather than "0
// links" (the ncdu form lists them all the same).
void PrintSummary(const ListingCounts& counts, bool symlinks)
{
	fprintf(stderr, "%s\n", SummaryText(counts, symlinks || counts.links > 0).c_str());
}

} // namespace

int main(int argc, char** argv)
{
	CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
	switch (line.action) {
		case CommandLine::Action::Help:
			return kFront.PrintHelp();
		case CommandLine::Action::Version:
			return kFront.PrintVersion(FOLDTALLY_VERSION);
		case CommandLine::Action::UsageError:
			return kFront.UsageFailure(line.error);
		case CommandLine::Action::List:
			break;
	}

	BEntry directory;
	std::string problem;
	if (int status = ResolveDirectory(line.directory, &directory, &problem); status != 0) {
		fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
		return status;
	}
	BPath rootPath;
	directory.GetPath(&rootPath);
	std::string root = rootPath.Path() != nullptr ? rootPath.Path() : "";
	CommandMonitor monitor(line, root);
	bigtime_t start = system_time();
	EarlierListing earlier;
	if (line.useCache && monitor.ShowsProgress()
		&& FindEarlierListing(root, line.options, &earlier))
		monitor.Expect(earlier.entries, start);

	// An interrupted listing is canceled like one whose window is closed:
	// nothing unfinished stays behind. Then the program ends by the signal.
	BPrivate::TerminationWatch termination(
		[](void* data) { static_cast<ListingMonitor*>(data)->Cancel(); }, &monitor);

	// Messages to a standard error whose reader went fail instead of ending
	// the program with the file half written; the listing then stops and
	// its file goes. (A listing on standard output ends by SIGPIPE as other
	// tools do: nothing of ours is left.)
	if (!line.WritesToStandardOutput())
		BPrivate::IgnoreBrokenPipes();
	// A file size limit is an error with its message, not a death by
	// SIGXFSZ that leaves the listing cut at the limit.
	BPrivate::IgnoreFileSizeLimitSignal();
	// The JSON Lines header names DIRECTORY as it was given.
	line.options.rootAsGiven = line.directory;
	// What could not be written: the file, or a page's data beside it.
	std::string failedPath = line.output;
	status_t status = line.WritesToStandardOutput()
		? WriteListingToStream(directory, stdout, line.options, &monitor)
		: WriteListing(directory, line.output.c_str(), line.options, &monitor, &failedPath);
	if (status == B_OK && line.WritesToStandardOutput())
		status = BPrivate::CloseStandardOutput();
	monitor.Finish();
	if (termination.Signal() != 0)
		termination.EndBySignal();
	if (monitor.MessagesFailed())
		return kExitFailure;

	if (status != B_OK && monitor.MemoryLimit() > 0) {
		fprintf(stderr,
			"%s: cannot list %s: its listing would take more than the %.1f MiB of memory this "
			"process may take (--du but in the html form, the html form with --sort=size and "
			"the text with --exclude-caches keep every entry until the end); the text and the "
			"jsonl, ncdu, csv and html forms are written in constant memory\n",
			kProgram, QuotedForMessage(line.directory).c_str(),
			static_cast<double>(monitor.MemoryLimit()) / (1024 * 1024));
		return kExitFailure;
	}
	if (status != B_OK) {
		if (line.WritesToStandardOutput())
			fprintf(stderr, "%s: cannot write to standard output: %s\n", kProgram,
				status_text(status));
		else
			fprintf(stderr, "%s: cannot write %s: %s\n", kProgram,
				QuotedForMessage(failedPath).c_str(), status_text(status));
		return kExitFailure;
	}
	if (line.useCache)
		RememberListing(root, line.options,
			ListingJustMade(monitor.Counts(), system_time() - start));
	// A page opens in the web browser, as the window opens it; every other
	// form in the text editor.
	if (line.options.show && !line.WritesToStandardOutput()) {
		if (line.options.format == ListingFormat::kHtml)
			ShowInWebBrowser(line.output.c_str());
		else
			ShowInTextEditor(line.output.c_str());
	}
	if (line.summary || BPrivate::IsTerminal(stderr))
		PrintSummary(monitor.Counts(), line.options.symlinks);
	// A folder that could not be read leaves a listing with a gap.
	return monitor.Counts().skipped > 0 ? kExitFailure : kExitSuccess;
}
