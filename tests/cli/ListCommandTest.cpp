// The foldtally-list command, run as a program: its options, its exit codes
// and messages, and that it writes what the library builds.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "FaultInjection.h"
#include "FixtureTree.h"
#include "ListProgramTest.h"
#include "ListingCalls.h"
#include "QuotedText.h"

using namespace fixture;

namespace {

// An editor that foldtally-list starts shares its standard error, so Run()
// returns only once the editor too has ended: asked after Run(), whether an
// editor was started needs no wait.

const std::vector<std::string> kBecomeNobody = {"setpriv", "--reuid=65534", "--regid=65534",
	"--clear-groups", "--"};

// The arguments that run `command` as the user nobody, with no groups;
// empty when this test does not run as root (only root can change user), or
// when nobody cannot run foldtally-list at all (as in a root folder only
// root may search, the way a chroot made in a private folder is).
std::vector<std::string> AsNobody(std::vector<std::string> command)
{
	static const bool sNobodyCanRun = [] {
		const char* program = std::getenv("FOLDTALLY_LIST");
		if (geteuid() != 0 || program == nullptr)
			return false;
		std::vector<std::string> version = kBecomeNobody;
		version.insert(version.end(), {program, "--version"});
		return RunProcess(version).exitCode == 0;
	}();
	if (!sNobodyCanRun)
		return {};
	command.insert(command.begin(), kBecomeNobody.begin(), kBecomeNobody.end());
	return command;
}

// The arguments that run `command` through a shell after `setup` (limits).
std::vector<std::string> InShell(const std::string& setup, std::vector<std::string> command)
{
	std::vector<std::string> shell = {"bash", "-c", setup + " && exec \"$0\" \"$@\""};
	shell.insert(shell.end(), command.begin(), command.end());
	return shell;
}

class ListCommand : public ListProgramTest {
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(ListProgramTest::SetUp());
		BuildTree(fTree.Path(),
			"readme = hello\n"
			"src/\n"
			"  main.c = int main;\n"
			"  util/\n"
			"    x.h\n"
			"    deeper/\n"
			"      y.h = 1234567890\n"
			"  z.c\n"
			"to-src -> src\n"
			"to-readme -> readme\n"
			"empty/\n");
	}

	TempDir fTree;
	TempDir fOut;
};

} // namespace

TEST_F(ListCommand, UsageErrorsExitTwoWithAMessage)
{
	EditorStandIn editor;
	WriteFile(fOut / "file", "not a folder");
	MakeLink("nowhere", fOut / "dangling");
	MakeLink("loop-b", fOut / "loop-a");
	MakeLink("loop-a", fOut / "loop-b");
	MakeLink("file", fOut / "to-file");
	// A chain longer than any resolver follows.
	MakeLink(fTree.Path(), fOut / "chain0");
	for (int i = 1; i <= 100; i++)
		MakeLink("chain" + std::to_string(i - 1), fOut / ("chain" + std::to_string(i)));

	std::string tree = fTree.Path();
	struct Case {
		const char* what;
		std::vector<std::string> arguments;
	} cases[] = {
		{"no folder", {}},
		{"only options", {"--size", "--symlinks"}},
		{"unknown long option", {"--bogus", tree}},
		{"unknown short option", {"-z", tree}},
		{"a file", {fOut / "file"}},
		{"a link to a file", {fOut / "to-file"}},
		{"a dangling link", {fOut / "dangling"}},
		{"a loop of links", {fOut / "loop-a"}},
		{"a chain of 100 links", {fOut / "chain100"}},
		{"a missing folder", {fOut / "missing"}},
		{"--show without -o", {"--show", tree}},
		{"--show with -o -", {"--show", "-o", "-", tree}},
		{"no number of jobs", {tree, "--jobs"}},
		{"jobs of zero", {"-j", "0", tree}},
		{"jobs not a number", {"--jobs=many", tree}},
		{"-o without its file", {tree, "-o"}},
		{"--output without its file", {tree, "--output"}},
		{"a depth of zero", {"-L", "0", tree}},
		{"a depth that is no number", {"--max-depth=all", tree}},
		{"an unknown sort key", {"--sort=random", tree}},
		{"an unknown format", {"--format=xml", tree}},
		{"a missing exclude file", {"--exclude-from", fOut / "missing", tree}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ProcessResult result = Run(c.arguments);
		EXPECT_EQ(result.exitCode, 2);
		EXPECT_EQ(result.out, "");
		EXPECT_NE(result.err.find("foldtally-list"), std::string::npos) << result.err;
	}
	EXPECT_FALSE(editor.WasStarted());
}

TEST_F(ListCommand, UnwritableOutputExitsOneAndStartsNoEditor)
{
	EditorStandIn editor;
	WriteFile(fOut / "file", "x");
	const std::string outputs[] = {fOut / "missing/out.txt", "/dev/full", fOut.Path(),
		fOut / "file/out.txt"};
	for (const std::string& output : outputs) {
		for (bool show : {false, true}) {
			SCOPED_TRACE(output + (show ? " --show" : ""));
			std::vector<std::string> arguments = {"-o", output, fTree.Path()};
			if (show)
				arguments.insert(arguments.begin(), "--show");
			ProcessResult result = Run(arguments);
			EXPECT_EQ(result.exitCode, 1);
			EXPECT_EQ(result.out, "");
			std::string prefix = "foldtally-list: cannot write '" + output + "': ";
			EXPECT_EQ(result.err.compare(0, prefix.size(), prefix), 0) << result.err;
			EXPECT_GT(result.err.size(), prefix.size() + 1) << "no reason given";
			EXPECT_EQ(result.err.back(), '\n');
		}
	}
	EXPECT_FALSE(editor.WasStarted());
}

// Standard output is an output like any: a full device is an error too.
TEST_F(ListCommand, StandardOutputThatCannotBeWrittenIsAnError)
{
	ProcessResult result = RunProcessToFile({fProgram, "--size", fTree.Path()}, "/dev/full");
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_EQ(result.err.compare(0, 16, "foldtally-list: "), 0) << result.err;
}

TEST_F(ListCommand, HelpAndVersionGoToStandardOutput)
{
	ProcessResult help = Run({"--help"});
	EXPECT_EQ(help.exitCode, 0);
	EXPECT_EQ(help.err, "");
	EXPECT_NE(help.out.find("Usage:"), std::string::npos) << help.out;
	for (const char* option : {"--no-subdirs", "--symlinks", "--size", "--createtime",
			 "--modifiedtime", "--show", "--output", "-o", "--help", "--version", "--du",
			 "--format=FORM", "--sort=KEY", "--reverse", "--dirsfirst", "--exclude=GLOB",
			 "--exclude-from=FILE", "--exclude-caches", "--one-file-system", "--max-depth=N"})
		EXPECT_NE(help.out.find(option), std::string::npos) << option;

	ProcessResult version = Run({"--version"});
	EXPECT_EQ(version.exitCode, 0);
	EXPECT_EQ(version.err, "");
	EXPECT_EQ(version.out.compare(0, 14, "foldtally-list"), 0) << version.out;
	EXPECT_NE(version.out.find_first_of("0123456789"), std::string::npos) << version.out;
}

// Every mix of the five listing options: standard output, the -o file and
// the library's listing are the same bytes; no editor unless asked.
TEST_F(ListCommand, EveryOptionMixWritesTheLibrarysBytes)
{
	EditorStandIn editor;
	const char* flags[] = {"--no-subdirs", "--symlinks", "--size", "--createtime",
		"--modifiedtime"};
	for (int mask = 0; mask < 32; mask++) {
		std::vector<std::string> arguments;
		for (int bit = 0; bit < 5; bit++) {
			if ((mask & (1 << bit)) != 0)
				arguments.push_back(flags[bit]);
		}
		std::string trace;
		for (const std::string& argument : arguments)
			trace += argument + " ";
		SCOPED_TRACE(trace);
		ListingOptions options = Options((mask & 1) == 0, (mask & 2) != 0, (mask & 4) != 0,
			(mask & 8) != 0, (mask & 16) != 0);
		std::string expected = Listing(fTree.Path(), options);
		ASSERT_FALSE(expected.empty());

		arguments.push_back(fTree.Path());
		ProcessResult toStdout = Run(arguments);
		EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err;
		EXPECT_EQ(toStdout.err, "");
		EXPECT_EQ(toStdout.out, expected);

		std::string output = fOut / "listing.txt";
		arguments.insert(arguments.begin() + (mask % 2), {"--output", output});
		if (mask % 3 == 0)
			arguments[mask % 2] = "-o";
		ProcessResult toFile = Run(arguments);
		EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
		EXPECT_EQ(toFile.out, "");
		EXPECT_EQ(ReadFile(output), expected);
	}
	EXPECT_FALSE(editor.WasStarted());
}

TEST_F(ListCommand, FolderGivenAsAChainOfLinks)
{
	MakeLink(fTree.Path(), fOut / "absolute");
	MakeDir(fOut / "sub");
	MakeLink("../absolute", fOut / "sub/relative");
	MakeLink("sub/relative", fOut / "start");
	ProcessResult result = Run({"--symlinks", "--size", fOut / "start"});
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_EQ(result.out, Listing(fTree.Path(), Options(true, true, true)));
}

// However the folder is spelt, the depths are counted from its real path.
TEST_F(ListCommand, FolderGivenInOtherSpellings)
{
	std::string expected = Listing(fTree.Path(), Options(true, true, true));
	std::string parent = fTree.Path().substr(0, fTree.Path().rfind('/'));
	std::string leaf = fTree.Path().substr(parent.size() + 1);
	struct Case {
		std::string cwd;
		std::string folder;
	} cases[] = {
		{"", fTree.Path() + "/"},
		{"", fTree.Path() + "//"},
		{"", fTree.Path() + "/./"},
		{"", fTree.Path() + "/src/.."},
		{fTree.Path(), "."},
		{fTree.Path() + "/src", ".."},
		{parent, leaf},
		{parent, "./" + leaf + "/"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE("'" + c.folder + "' in '" + c.cwd + "'");
		ProcessResult result = RunProcessIn(c.cwd, {fProgram, "--symlinks", "--size", c.folder});
		EXPECT_EQ(result.exitCode, 0) << result.err;
		EXPECT_EQ(result.out, expected);
	}
}

TEST_F(ListCommand, ShowOpensTheWrittenFile)
{
	EditorStandIn editor;
	std::string output = fOut / "shown 'listing' $(x).txt";
	ProcessResult result = Run({"--show", "-o", output, fTree.Path()});
	EXPECT_EQ(result.exitCode, 0) << result.err;
	std::optional<std::vector<std::string>> arguments = editor.WaitForArguments(10000);
	ASSERT_TRUE(arguments.has_value()) << "the editor was not started";
	EXPECT_EQ(*arguments, std::vector<std::string> {output});
	EXPECT_EQ(editor.SeenContent(), Listing(fTree.Path(), Options(true, false)));
}

TEST_F(ListCommand, RootWithoutSubdirsGivesBareNames)
{
	std::string plain;
	for (const std::string& name : ReadDirOrderWithoutLinks("/"))
		plain += name + "\n";
	ProcessResult result = Run({"--no-subdirs", "/"});
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_EQ(result.out, plain);

	std::vector<std::string> all = ReadDirOrder("/");
	std::vector<std::string> files = ReadDirOrderWithoutLinks("/");
	std::string withLinks;
	for (const std::string& name : all) {
		bool isLink = std::find(files.begin(), files.end(), name) == files.end();
		withLinks += name + (isLink ? " (S)\n" : "\n");
	}
	result = Run({"--no-subdirs", "--symlinks", "/"});
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_EQ(result.out, withLinks);
}

// Ten thousand levels, paths far past PATH_MAX, 256 descriptors.
TEST_F(ListCommand, DeepTreeListsCompletelyWithFewDescriptors)
{
	constexpr size_t kDepth = 10000;
	TempDir deep("foldtally-deep");
	BuildDeepChain(deep.Path(), kDepth, "d", "leaf");
	std::string output = fOut / "deep.txt";
	ProcessResult result =
		RunProcess({"prlimit", "--nofile=256:", fProgram, "-o", output, deep.Path()}, 300);
	if (result.exitCode == 127 || result.err.find("spawn failed") == 0)
		GTEST_SKIP() << "prlimit is not available: " << result.err;
	ASSERT_EQ(result.exitCode, 0) << result.err;

	std::string text = ReadFile(output);
	std::vector<std::string> lines = SplitLines(text);
	ASSERT_EQ(lines.size(), kDepth + 1);
	for (size_t depth = 0; depth < lines.size(); depth++) {
		std::string want = depth == 0
			? "d\n"
			: std::string(depth, '\t') + "`--" + (depth == kDepth ? "leaf" : "d") + "\n";
		ASSERT_EQ(lines[depth], want) << "line " << depth;
	}
	EXPECT_EQ(lines.back().find_first_not_of('\t'), kDepth);
}

// "-" is standard output; -j chooses the number of threads, and the bytes
// are the same for every number.
TEST_F(ListCommand, DashIsStandardOutputAndJobsChangeNoByte)
{
	std::string expected = Listing(fTree.Path(), Options(true, true, true, true, true));
	for (const std::vector<std::string>& options :
		{std::vector<std::string> {"-o", "-"}, {"--output=-", "-j", "1"}, {"--jobs=3"}, {"-j16"}}) {
		std::vector<std::string> arguments = {fProgram};
		arguments.insert(arguments.end(), options.begin(), options.end());
		arguments.insert(arguments.end(),
			{"--symlinks", "--size", "--createtime", "--modifiedtime", fTree.Path()});
		ProcessResult result = RunProcessIn(fOut.Path(), arguments);
		EXPECT_EQ(result.exitCode, 0) << result.err;
		EXPECT_EQ(result.out, expected);
		EXPECT_FALSE(Exists(fOut / "-"));
	}
}

// The summary counts links only when they were listed.
TEST_F(ListCommand, TheSummarySaysWhenLinksWereNotListed)
{
	ProcessResult without = Run({"--summary", "-o", fOut / "a", fTree.Path()});
	EXPECT_NE(without.err.find(", links not listed, "), std::string::npos) << without.err;
	ProcessResult with = Run({"--summary", "--symlinks", "-o", fOut / "b", fTree.Path()});
	EXPECT_EQ(with.err.find("links not listed"), std::string::npos) << with.err;
	EXPECT_NE(with.err.find(" links, "), std::string::npos) << with.err;
}

// The names of the program's own descriptors are written through them, as
// find's -fprint /dev/stdout, tee and sort -o do: into a pipe, a process
// substitution, a file opened to append.
TEST_F(ListCommand, WritesToTheNamesOfItsOwnDescriptors)
{
	std::string expected = Listing(fTree.Path(), Options(true, false));
	std::string copy = fOut / "copy";
	struct Case {
		std::string command;
		std::string out;
	};
	const std::vector<Case> cases = {
		{"\"$0\" -o /dev/stdout \"$1\" | cat", expected},
		{"\"$0\" -o /dev/fd/1 \"$1\" | cat", expected},
		{"\"$0\" -o /proc/self/fd/1 \"$1\" | cat", expected},
		{"\"$0\" -o >(cat > \"$2\") \"$1\"; wait $!; cat \"$2\"", expected},
		{"echo first > \"$2\"; \"$0\" -o /dev/stdout \"$1\" >> \"$2\"; cat \"$2\"",
			"first\n" + expected},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.command);
		ProcessResult result =
			RunProcess({"bash", "-c", test.command, fProgram, fTree.Path(), copy});
		EXPECT_EQ(result.out, test.out) << result.err;
	}
}

// Paths in messages are quoted as GNU tools quote them: no terminal
// sequence or line feed of a name gets through.
TEST_F(ListCommand, PathsInMessagesAreQuoted)
{
	for (const std::string& name : {std::string("plain"), std::string("it's"),
			 std::string("caf\xe9"), std::string("nope\x1b[2J\x1b]0;title\a\nfake: line")}) {
		SCOPED_TRACE(QuotedForMessage(name));
		ProcessResult result = Run({fOut / name});
		EXPECT_EQ(result.exitCode, 2);
		EXPECT_EQ(result.err,
			"foldtally-list: " + QuotedForMessage(fOut / name) + ": no such directory\n");
	}
	ProcessResult result = Run({"-o", fOut / "missing/\x1b[31mred", fTree.Path()});
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
	EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
}

// A folder that cannot be read is listed as ever, reported on standard
// error, and makes the exit status 1; --quiet drops the report only.
TEST_F(ListCommand, UnreadableFoldersAreReportedAndFailTheRun)
{
	if (AsNobody({}).empty())
		GTEST_SKIP() << "needs root, and a program that nobody can run";
	TempDir tree;
	MakeDir(tree / "none", 0);
	MakeDir(tree / "searchless", 0111);
	MakeDir(tree / "above", 0700);
	MakeDir(tree / "above/below");
	// The folder given cannot be read, or not even looked at.
	for (const std::string& folder : {tree / "none", tree / "searchless", tree / "above/below"}) {
		SCOPED_TRACE(folder);
		ProcessResult result = RunProcess(AsNobody({fProgram, folder}));
		EXPECT_EQ(result.exitCode, 1) << result.err;
		EXPECT_EQ(result.out, "");
		EXPECT_EQ(result.err, "foldtally-list: cannot read '" + folder + "': Permission denied\n");
	}

	// A folder below: its line stays, nothing below it, one report.
	TempDir single;
	MakeDir(single / "locked", 0);
	ProcessResult result = RunProcess(AsNobody({fProgram, "--size", single.Path()}));
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_EQ(result.out.substr(0, 6), "locked");
	EXPECT_EQ(SplitLines(result.out).size(), 1u);
	EXPECT_EQ(result.err,
		"foldtally-list: cannot read '" + single / "locked" + "': Permission denied\n");
	ProcessResult quiet = RunProcess(AsNobody({fProgram, "--quiet", "--size", single.Path()}));
	EXPECT_EQ(quiet.exitCode, 1);
	EXPECT_EQ(quiet.out, result.out);
	EXPECT_EQ(quiet.err, "");
}

// Progress and the summary go to standard error only; the listing is the
// same bytes with them.
TEST_F(ListCommand, ProgressAndSummaryNeverReachTheListing)
{
	std::string expected = Listing(fTree.Path(), Options(true, true, true));
	std::string output = fOut / "listing.txt";
	ProcessResult result =
		Run({"--progress", "--summary", "--symlinks", "--size", "-o", output, fTree.Path()});
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_EQ(ReadFile(output), expected);
	// readme, main.c, x.h, y.h, z.c; src, util, deeper, empty; two links.
	std::string summary = "4 folders, 5 files, 2 links, 0 skipped\n";
	ASSERT_GE(result.err.size(), summary.size());
	EXPECT_EQ(result.err.substr(result.err.size() - summary.size()), summary);
	// Whatever came before the summary was progress, written over itself.
	std::string before = result.err.substr(0, result.err.size() - summary.size());
	EXPECT_EQ(before.find('\n'), std::string::npos) << before;

	ProcessResult quiet = Run({"--no-progress", "--size", "-o", output, fTree.Path()});
	EXPECT_EQ(quiet.exitCode, 0);
	EXPECT_EQ(quiet.err, "");
}

// A private tmux server whose one window is `columns` wide: a terminal as
// a person has one, for what the program draws in it.
class Tmux {
public:
	explicit Tmux(int columns) :
		fSocket("foldtally-test-" + std::to_string(getpid()))
	{
		fStarted =
			Run({"new-session", "-d", "-x", std::to_string(columns), "-y", "12", "sh"}).exitCode
			== 0;
	}
	~Tmux() { Run({"kill-server"}); }

	bool Started() const { return fStarted; }

	// Types the command into the shell of the window.
	void Type(const std::string& command) { Run({"send-keys", "-l", command + "\n"}); }

	// The window's rows as shown, trailing blanks dropped.
	std::vector<std::string> Rows()
	{
		std::vector<std::string> rows;
		std::string screen = Run({"capture-pane", "-p"}).out;
		size_t start = 0;
		for (size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1) {
			std::string row = screen.substr(start, end - start);
			while (!row.empty() && row.back() == ' ')
				row.pop_back();
			rows.push_back(row);
		}
		return rows;
	}

	// Waits until a row holds every one of `texts`, and gives that row as
	// it was then; nothing after a generous deadline.
	std::optional<std::string> WaitForRow(std::initializer_list<std::string_view> texts)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
		while (std::chrono::steady_clock::now() < deadline) {
			for (const std::string& row : Rows()) {
				if (std::all_of(texts.begin(), texts.end(),
						[&](std::string_view text) { return row.find(text) != std::string::npos; }))
					return row;
			}
			usleep(20000);
		}
		return std::nullopt;
	}

private:
	ProcessResult Run(std::vector<std::string> arguments)
	{
		arguments.insert(arguments.begin(), {"tmux", "-f", "/dev/null", "-L", fSocket});
		return RunProcess(arguments);
	}

	std::string fSocket;
	bool fStarted = false;
};

// The screen columns of a row of the terminal, by Python's own table of
// East Asian widths (wide and full-width characters take two).
size_t ScreenColumns(const std::string& row)
{
	ProcessResult result = RunProcess({"python3", "-c",
		"import sys, unicodedata\n"
		"t = sys.argv[1]\n"
		"print(sum(2 if unicodedata.east_asian_width(c) in 'WF' else "
		"0 if unicodedata.combining(c) else 1 for c in t))",
		row});
	return static_cast<size_t>(std::atol(result.out.c_str()));
}

// In a terminal of 100 columns the progress line of a folder listed before
// says how far along it is, and stays on one row whatever the characters
// of the folder's path (日 takes two columns): nothing wraps, and once
// erased nothing of it is left above the summary. The count is kept in the
// user's cache folder; a corrupt cache is passed over without a word, and
// --no-cache neither reads nor writes it.
TEST_F(ListCommand, ProgressInATerminalKnowsTheTotalAndNeverWraps)
{
	if (FindProgram("tmux").empty() || FindProgram("python3").empty())
		GTEST_SKIP() << "tmux or python3 is not installed";
	TempDir cache;
	std::string wide = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe5\x86\x99\xe7\x9c\x9f";
	std::string deep = fTree / "src";
	for (int level = 0; level < 6; level++) {
		deep += "/" + wide + std::to_string(level);
		MakeDir(deep);
	}
	MakeDir(deep + "/stall-here");
	std::string output = fOut / "listing.txt";
	std::string counts = cache / "foldtally/entry-counts";

	// The first listing keeps the count; a corrupt file is taken for none.
	MakeDir(cache / "foldtally");
	WriteFile(counts, "garbage\n\x01\x02 not a count\n");
	Environment environment;
	environment.Set("XDG_CACHE_HOME", cache.Path());
	ProcessResult first = RunProcessWith(environment, {fProgram, "-o", output, fTree.Path()});
	ASSERT_EQ(first.exitCode, 0) << first.err;
	EXPECT_EQ(first.err, "");
	std::string kept = ReadFile(counts);
	// The tree's 9 entries (its links are not listed) and the 7 folders
	// made here.
	int64_t entries = 9 + 7;
	EXPECT_NE(kept.find(std::to_string(entries) + "\t"), std::string::npos) << kept;
	EXPECT_NE(kept.find("\t" + fTree.Path() + "\n"), std::string::npos) << kept;
	EXPECT_EQ(kept.find("garbage"), std::string::npos) << kept;

	TempDir unused;
	environment.Set("XDG_CACHE_HOME", unused.Path());
	ProcessResult uncached =
		RunProcessWith(environment, {fProgram, "--no-cache", "-o", output, fTree.Path()});
	EXPECT_EQ(uncached.exitCode, 0) << uncached.err;
	EXPECT_TRUE(ReadDirOrder(unused.Path()).empty());

	Tmux terminal(100);
	ASSERT_TRUE(terminal.Started()) << "tmux cannot start here";
	std::string release = fOut / "release";
	terminal.Type("clear; env XDG_CACHE_HOME='" + cache.Path() + "' LD_PRELOAD='"
		+ FOLDTALLY_STALL_LIBRARY + "' FOLDTALLY_STALL_AT=stall-here FOLDTALLY_STALL_UNTIL='"
		+ release + "' ASAN_OPTIONS=verify_asan_link_order=0 '" + fProgram + "' -j 1 -o '" + output
		+ "' '" + fTree.Path() + "'; echo \"ended $?\"");
	// The walk, on one thread, waits in the deepest folder. Until it gets
	// there the line may show the folders above, whose paths are short; the
	// line to look at is one that shows a folder of the wide names. A line
	// that wrapped fills its row to the last column.
	std::string about = " of about " + std::to_string(entries) + " entries (";
	std::optional<std::string> found = terminal.WaitForRow({about, wide});
	ASSERT_TRUE(found.has_value()) << "no progress line shows the wide names";
	std::string line = *found;
	SCOPED_TRACE(line);
	EXPECT_LT(ScreenColumns(line), 100u);
	EXPECT_NE(line.find("%) in "), std::string::npos);
	WriteFile(release);
	ASSERT_TRUE(terminal.WaitForRow({"ended 0"}).has_value());
	std::vector<std::string> rows = terminal.Rows();
	auto summary = std::find_if(rows.begin(), rows.end(),
		[](const std::string& row) { return row.find(" folders, ") != std::string::npos; });
	ASSERT_NE(summary, rows.end());
	// Above the summary, only what was typed: no part of a progress line.
	for (auto row = rows.begin(); row != summary; ++row)
		EXPECT_EQ(row->find("entries"), std::string::npos) << *row;
	EXPECT_EQ(*summary, "11 folders, 5 files, links not listed, 0 skipped");
}

// Interrupted while writing a file, the program leaves no partial listing
// (a file that was there before gets its old bytes back) and ends by the
// signal.
TEST_F(ListCommand, SignalsLeaveNoPartialListing)
{
	const char* stall = FOLDTALLY_STALL_LIBRARY;
	MakeDir(fTree / "src/util/stall-here");
	for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
		for (bool existed : {false, true}) {
			SCOPED_TRACE(std::string(strsignal(signal)) + (existed ? ", file there before" : ""));
			std::string output = fOut / "listing.txt";
			std::string release = fOut / "release";
			unlink(output.c_str());
			unlink(release.c_str());
			if (existed)
				WriteFile(output, "an older listing");
			Environment environment;
			environment.Set("LD_PRELOAD", stall);
			environment.Set("FOLDTALLY_STALL_AT", "stall-here");
			environment.Set("FOLDTALLY_STALL_UNTIL", release);
			environment.Set("ASAN_OPTIONS", "verify_asan_link_order=0");
			ChildProcess program;
			ASSERT_TRUE(program.Start(
				{fProgram, "--progress", "--size", "-o", output, fTree.Path()}, environment));
			// The walk waits at that folder; progress shows meanwhile.
			ASSERT_TRUE(program.WaitForErrorOutput("entries", std::chrono::seconds(120)))
				<< program.ErrorOutput();
			program.Signal(signal);
			WriteFile(release);
			std::optional<int> status = program.WaitForExit(std::chrono::seconds(120));
			ASSERT_TRUE(status.has_value());
			EXPECT_EQ(program.EndingSignal(), signal) << *status;
			EXPECT_EQ(Exists(output), existed);
			if (existed) {
				EXPECT_EQ(ReadFile(output), "an older listing");
			}
		}
	}
}

// The faults of hostile set-ups, each a message and a failing status,
// never a short or wrong listing with success.
TEST_F(ListCommand, LimitsAndOddStartsFailWithAMessage)
{
	TempDir chain;
	BuildDeepChain(chain.Path(), 100, "d", "leaf");
	std::string fullChain = Listing(chain.Path(), Options(true, false));
	ASSERT_EQ(SplitLines(fullChain).size(), 101u);
	std::string output = fOut / "listing.txt";
	std::string fds;
	for (int fd = 3; fd <= 58; fd++)
		fds += "exec " + std::to_string(fd) + "</dev/null && ";

	struct Case {
		std::string what;
		std::vector<std::string> command;
		int exitCode;
		std::string out; // "*" for the full listing of the chain
		std::string errStart;
	} cases[] = {
		{"eight descriptors", InShell("ulimit -n 8", {fProgram, chain.Path()}), 0, "*", ""},
		{"56 inherited under 64", InShell(fds + "ulimit -n 64", {fProgram, chain.Path()}), 0, "*",
			""},
		// Two left: one for the folder given, one for the file.
		{"no descriptor left",
			InShell("ulimit -n 16 && for fd in {3..13}; do eval \"exec $fd</dev/null\"; done",
				{fProgram, "-o", output, chain.Path()}),
			1, "", "foldtally-list: cannot write '" + output + "': Too many open files"},
		// (A sanitizer's leak check needs a thread of its own at the end.)
		{"no thread",
			AsNobody(InShell("ulimit -u 1",
				{"env", "ASAN_OPTIONS=detect_leaks=0", fProgram, "-j2", "--size", chain.Path()})),
			1, "", "foldtally-list: cannot write to standard output: "},
		// One job reads its folders itself while they come from the cache,
		// and goes on alone if it cannot start the threads it then wants.
		{"no thread, one job",
			AsNobody(InShell("ulimit -u 1",
				{"env", "ASAN_OPTIONS=detect_leaks=0", fProgram, "-j1", chain.Path()})),
			0, "*", ""},
		{"a removed working folder",
			InShell("mkdir gone && cd gone && rmdir ../gone", {fProgram, "--no-subdirs", "."}), 2,
			"", "foldtally-list: cannot resolve '.': the current folder no longer exists"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.command.empty()) {
			std::cout << "skipped: needs root, and a program that nobody can run\n";
			continue;
		}
		unlink(output.c_str());
		ProcessResult result = RunProcessIn(fOut.Path(), c.command);
		EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
		EXPECT_EQ(result.out, c.out == "*" ? fullChain : c.out);
		EXPECT_EQ(result.err.compare(0, c.errStart.size(), c.errStart), 0) << result.err;
		EXPECT_FALSE(Exists(output));
	}
}

#if !defined(__SANITIZE_THREAD__)
// One job reads its folders in the program's one thread while they come
// from the cache, and starts the walk's threads once its folders keep it
// waiting (here, each read of a folder held up by strace), with the same
// listing either way. (ThreadSanitizer's run-time has a thread of its own.)
TEST_F(ListCommand, OneJobStartsThreadsOnlyOnceItsFoldersKeepItWaiting)
{
	if (!CanInjectFaults())
		GTEST_SKIP() << "strace cannot trace here";
	TempDir chain;
	BuildDeepChain(chain.Path(), 6, "d", "leaf");
	std::string expected = Listing(chain.Path(), Options(true, false));
	struct Case {
		const char* what;
		std::vector<std::string> trace;
		bool startsThreads;
	} cases[] = {
		{"from the cache", {"-e", "trace=clone,clone3"}, false},
		{"kept waiting",
			{"-e", "trace=clone,clone3,getdents64", "-e", "inject=getdents64:delay_enter=20000"},
			true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::string calls = fOut / "calls";
		std::string output = fOut / "listing.txt";
		// Only the calls named stop the program: --seccomp-bpf.
		std::vector<std::string> command = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f",
			"-qq", "--seccomp-bpf", "-o", calls};
		command.insert(command.end(), c.trace.begin(), c.trace.end());
		command.insert(command.end(), {fProgram, "-j1", "-o", output, chain.Path()});
		ProcessResult result = RunProcess(command);
		ASSERT_EQ(result.exitCode, 0) << result.err;
		EXPECT_EQ(ReadFile(output), expected);
		std::string traced = ReadFile(calls);
		EXPECT_EQ(traced.find("clone") != std::string::npos, c.startsThreads) << traced;
	}
}
#endif

// A cgroup made for a test, with a CPU quota of one processor's time, and
// gone with it; its folder is empty when none can be made here (it needs
// root and a cpu controller that may be written to).
class QuotaGroup {
public:
	QuotaGroup()
	{
		std::string name = "/foldtally-test-" + std::to_string(getpid());
		// Version 1's cpu hierarchy, or version 2's where its top hands the
		// cpu controller down.
		if (access("/sys/fs/cgroup/cpu/cpu.cfs_quota_us", W_OK) == 0) {
			Make("/sys/fs/cgroup/cpu" + name,
				{{"cpu.cfs_period_us", "100000"}, {"cpu.cfs_quota_us", "100000"}});
		} else if (ReadFile("/sys/fs/cgroup/cgroup.subtree_control").find("cpu")
			!= std::string::npos) {
			Make("/sys/fs/cgroup" + name, {{"cpu.max", "100000 100000"}});
		}
	}
	~QuotaGroup()
	{
		if (!fFolder.empty())
			rmdir(fFolder.c_str());
	}

	const std::string& Folder() const { return fFolder; }

private:
	void Make(const std::string& folder,
		const std::vector<std::pair<std::string, std::string>>& settings)
	{
		if (mkdir(folder.c_str(), 0755) != 0)
			return;
		fFolder = folder;
		for (const auto& [file, value] : settings) {
			FILE* stream = fopen((folder + "/" + file).c_str(), "w");
			bool written = stream != nullptr && fputs(value.c_str(), stream) >= 0;
			if (stream == nullptr || fclose(stream) != 0 || !written) {
				rmdir(folder.c_str());
				fFolder.clear();
				return;
			}
		}
	}

	std::string fFolder;
};

#if !defined(__SANITIZE_THREAD__)
// Held to one processor's time by its cgroup's quota (as a container of
// one CPU is), the program counts one processor, whatever its affinity:
// its listing then starts no thread.
TEST_F(ListCommand, ACpuQuotaOfOneProcessorCountsAsOne)
{
	if (!CanInjectFaults())
		GTEST_SKIP() << "strace cannot trace here";
	QuotaGroup group;
	if (group.Folder().empty())
		GTEST_SKIP() << "no cgroup with a CPU quota can be made here (needs root)";
	std::string calls = fOut / "calls";
	std::string output = fOut / "listing.txt";
	ProcessResult result =
		RunProcess({"sh", "-c", "echo $$ > \"$0/cgroup.procs\" && exec \"$@\"", group.Folder(),
			"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "--seccomp-bpf", "-o",
			calls, "-e", "trace=clone,clone3", fProgram, "-o", output, fTree.Path()});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	EXPECT_EQ(ReadFile(calls), "");
	EXPECT_EQ(ReadFile(output), Listing(fTree.Path(), Options(true, false)));
}
#endif

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The walk needs no more address space than the listing does: a small
// tree lists in full under a small limit. (A sanitizer's shadow memory
// needs more address space than any such limit allows.)
TEST_F(ListCommand, SmallAddressSpaceStillLists)
{
	ProcessResult result =
		RunProcess(InShell("ulimit -v 400000", {fProgram, "--size", "--symlinks", fTree.Path()}));
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_EQ(result.out, Listing(fTree.Path(), Options(true, true, true)));
}

// Sixteen threads under a limit that holds a listing of 30 MB several times
// over: the threads share one heap, where an arena each (64 MiB of address
// space reserved apiece) would leave no room for the listing itself.
TEST_F(ListCommand, ManyThreadsShareASmallAddressSpace)
{
	constexpr int kFiles = 100000;
	std::string folder = fOut / "long-names";
	ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
	std::string padding(249, 'n');
	for (int i = 0; i < kFiles; i++) {
		char number[8];
		snprintf(number, sizeof(number), "%06d", i);
		WriteFile(folder + "/" + number + padding);
	}
	std::string output = fOut / "out.txt";
	ProcessResult result = RunProcess(InShell("ulimit -v 650000",
		{fProgram, "-j", "16", "--size", "--createtime", "--modifiedtime", "-o", output, folder}));
	EXPECT_EQ(result.exitCode, 0) << result.err;
	std::string listing = ReadFile(output);
	EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), kFiles);
}

// A listing kept whole until its end (with the totals of --du) whose
// records would pass the memory the process may take stops at once with a
// message that says how much that is and which forms stream, exit status 1
// and nothing written; the text with the same columns, which streams (as
// the JSON forms do), lists the same tree in full under the same limit, on
// the threads it is given or on those that fit, and so does the page.
TEST_F(ListCommand, ListingPastTheMemoryItMayTakeFailsWithAMessage)
{
	constexpr int kFolders = 200;
	constexpr int kFilesEach = 600;
	std::string tree = fOut / "many";
	ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
	std::string padding(240, 'n');
	for (int f = 0; f < kFolders; f++) {
		std::string folder = tree + "/" + std::to_string(f);
		ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
		for (int i = 0; i < kFilesEach; i++)
			WriteFile(folder + "/" + std::to_string(i) + padding);
	}
	const std::string limit = "ulimit -v 70000";
	std::string output = fOut / "out.txt";
	for (bool toFile : {false, true}) {
		SCOPED_TRACE(toFile ? "to a file" : "to standard output");
		std::vector<std::string> command = {fProgram, "-j", "2", "--du", "--createtime",
			"--modifiedtime"};
		if (toFile)
			command.insert(command.end(), {"-o", output});
		command.push_back(tree);
		ProcessResult result = RunProcess(InShell(limit, command));
		EXPECT_EQ(result.exitCode, 1);
		EXPECT_EQ(result.out, "");
		EXPECT_FALSE(Exists(output));
		EXPECT_NE(
			result.err.find("cannot list '" + tree + "': its listing would take more than the "),
			std::string::npos)
			<< result.err;
		EXPECT_NE(result.err.find(" MiB of memory this process may take"), std::string::npos);
		EXPECT_NE(result.err.find("the text and the jsonl, ncdu, csv and html forms are written "
								  "in constant memory"),
			std::string::npos);
	}
	for (const char* threads : {"2", ""}) {
		SCOPED_TRACE(std::string("-j ") + threads);
		std::vector<std::string> command = {fProgram, "--size", "--createtime", "--modifiedtime",
			"-o", output, tree};
		if (threads[0] != '\0')
			command.insert(command.begin() + 1, {"-j", threads});
		ProcessResult result = RunProcess(InShell(limit, command));
		EXPECT_EQ(result.exitCode, 0) << result.err;
		std::string listing = ReadFile(output);
		EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), kFolders * (kFilesEach + 1));
	}
	// The page, with its folders' totals, streams too.
	for (const char* threads : {"2", ""}) {
		SCOPED_TRACE(std::string("the page, -j ") + threads);
		std::string page = fOut / "out.html";
		std::vector<std::string> command = {fProgram, "--format=html", "--du", "-o", page, tree};
		if (threads[0] != '\0')
			command.insert(command.begin() + 1, {"-j", threads});
		ProcessResult result = RunProcess(InShell(limit, command));
		EXPECT_EQ(result.exitCode, 0) << result.err;
		EXPECT_NE(ReadFile(page).find("\"entries\":" + std::to_string(kFolders * (kFilesEach + 1))),
			std::string::npos);
	}
}
#endif

// A link whose target passes through "link/.." leads where the kernel
// takes it: ".." of the folder the inner link leads to.
TEST_F(ListCommand, LinkThroughDotDotListsTheFolderTheKernelOpens)
{
	BuildTree(fOut.Path(), "far/\n  deep/\n  target/\n    right\nhere/\n  target/\n    wrong\n");
	MakeLink("../far/deep", fOut / "here/sub");
	MakeLink("sub/../target", fOut / "here/L");
	ProcessResult result = Run({fOut / "here/L"});
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_EQ(result.out, "right\n");

	RemoveTree(fOut / "far/target");
	result = Run({fOut / "here/L"});
	EXPECT_EQ(result.exitCode, 2);
	EXPECT_EQ(result.out, "");
	EXPECT_NE(result.err.find("no such directory"), std::string::npos) << result.err;
}
