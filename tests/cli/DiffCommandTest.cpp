// The foldtally-diff command, run as a program on pairs of trees that each
// test makes: its --name-status output is compared with the set of changes
// the test itself made, for folders and for the text listings that
// foldtally-list writes of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "FaultInjection.h"
#include "FixtureTree.h"

using namespace fixture;

namespace {

using Records = std::multiset<std::string>;

// A base tree, built twice, and what the case changes in the second copy.
struct TreePair {
	const char* name;
	std::function<void(const std::string& newRoot)> change;
	Records expected; // "A\tpath", "R\told\tnew", ...
	std::vector<std::string> options = {};
	// Whether a text listing shows the change (its sizes are in units and
	// its times in seconds, and it shows no link's target).
	bool textShowsIt = true;
	// A file that became a folder (1) or a folder that became a file (2):
	// a text shows a file as it shows an empty folder, so the type change
	// of its file side is no change it can tell.
	int typeChange = 0;
};

constexpr const char* kBase = "readme = hello\n"
							  "src/\n"
							  "  main.c = int main;\n"
							  "  util/\n"
							  "    x.h\n"
							  "  z.c = zzz\n"
							  "docs/\n"
							  "  guide.txt = a guide\n"
							  "to-readme -> readme\n";

constexpr time_t kOldTime = 1000000000;

// The base tree with fixed times, so that two copies agree to the second.
void BuildBase(const std::string& root)
{
	BuildTree(root, kBase);
	for (const char* path :
		{"readme", "src/main.c", "src/util/x.h", "src/z.c", "docs/guide.txt", "to-readme"})
		SetModificationTime(root + "/" + path, kOldTime);
}

// Records as -z writes them: the letter, then one path (two for R), each
// field ending with NUL.
Records ParseNulRecords(const std::string& output)
{
	std::vector<std::string> fields;
	size_t start = 0;
	for (size_t end; (end = output.find('\0', start)) != std::string::npos; start = end + 1)
		fields.push_back(output.substr(start, end - start));
	Records records;
	for (size_t i = 0; i < fields.size();) {
		std::string record = fields[i];
		size_t paths = record == "R" ? 2 : 1;
		for (size_t k = 1; k <= paths && i + k < fields.size(); k++)
			record += "\t" + fields[i + k];
		records.insert(record);
		i += 1 + paths;
	}
	return records;
}

class DiffCommand : public testing::Test {
protected:
	void SetUp() override
	{
		fDiff = FOLDTALLY_DIFF_PROGRAM;
		fList = FOLDTALLY_LIST_PROGRAM;
	}

	ProcessResult Diff(std::vector<std::string> arguments)
	{
		arguments.insert(arguments.begin(), fDiff);
		return RunProcess(arguments);
	}

	// A text listing of the folder, with the options given.
	std::string TextListing(const std::string& folder, std::vector<std::string> options)
	{
		std::string path = fListings / ("listing-" + std::to_string(fListingCount++));
		options.insert(options.begin(), fList);
		options.insert(options.end(), {"-o", path, folder});
		ProcessResult result = RunProcess(options);
		EXPECT_EQ(result.exitCode, 0) << result.err;
		return path;
	}

	std::string fDiff;
	std::string fList;
	TempDir fListings;
	int fListingCount = 0;
};

const std::vector<TreePair>& Pairs()
{
	static const std::vector<TreePair> pairs = {
		{"identical trees made in another order",
			[](const std::string& root) {
				// Made again, children before their neighbours, in reverse.
				RemoveTree(root);
				MakeDir(root);
				BuildTree(root,
					"to-readme -> readme\n"
					"docs/\n"
					"  guide.txt = a guide\n"
					"src/\n"
					"  z.c = zzz\n"
					"  util/\n"
					"    x.h\n"
					"  main.c = int main;\n"
					"readme = hello\n");
				for (const char* path : {"readme", "src/main.c", "src/util/x.h", "src/z.c",
						 "docs/guide.txt", "to-readme"})
					SetModificationTime(root + "/" + path, kOldTime);
			},
			{}},
		{"an added file and folder",
			[](const std::string& root) {
				WriteFile(root + "/src/new.c", "new");
				MakeDir(root + "/extra");
				WriteFile(root + "/extra/inside");
			},
			{"A\tsrc/new.c", "A\textra", "A\textra/inside"}},
		{"a removed file and folder",
			[](const std::string& root) {
				unlink((root + "/readme").c_str());
				RemoveTree(root + "/src/util");
			},
			{"D\treadme", "D\tsrc/util", "D\tsrc/util/x.h"}},
		{"an added file and a changed folder, left out",
			[](const std::string& root) {
				WriteFile(root + "/scratch.tmp", "x");
				WriteFile(root + "/docs/guide.txt", "changed");
			},
			{}, {"--exclude=*.tmp", "--exclude", "docs"}},
		{"a changed size",
			[](const std::string& root) {
				WriteFile(root + "/src/z.c", "zzzzzz");
				SetModificationTime(root + "/src/z.c", kOldTime);
			},
			{"M\tsrc/z.c"}},
		{"a changed time only",
			[](const std::string& root) { SetModificationTime(root + "/readme", kOldTime + 60); },
			{"M\treadme"}},
		{"a changed time only, times ignored",
			[](const std::string& root) { SetModificationTime(root + "/readme", kOldTime + 60); },
			{}, {"--ignore-times"}},
		{"a file turned into a folder",
			[](const std::string& root) {
				unlink((root + "/src/z.c").c_str());
				MakeDir(root + "/src/z.c");
				WriteFile(root + "/src/z.c/inner");
			},
			{"M\tsrc/z.c", "A\tsrc/z.c/inner"}, {}, true, 1},
		{"a folder turned into a file",
			[](const std::string& root) {
				RemoveTree(root + "/docs");
				WriteFile(root + "/docs", "now a file");
			},
			{"M\tdocs", "D\tdocs/guide.txt"}, {}, true, 2},
		{"a link retargeted",
			[](const std::string& root) {
				unlink((root + "/to-readme").c_str());
				MakeLink("src", root + "/to-readme");
			},
			{"M\tto-readme"}, {"--ignore-times"}, false},
		{"a rename, a folder's with what it holds",
			[](const std::string& root) {
				rename((root + "/readme").c_str(), (root + "/README").c_str());
				rename((root + "/src/util").c_str(), (root + "/lib").c_str());
			},
			{"R\treadme\tREADME", "R\tsrc/util\tlib", "R\tsrc/util/x.h\tlib/x.h"}},
		{"names with line feeds and bytes that are not UTF-8",
			[](const std::string& root) {
				WriteFile(root + "/two\nlines");
				WriteFile(root + "/src/bad\xff\xfe", "x");
			},
			{"A\ttwo\nlines", "A\tsrc/bad\xff\xfe"}, {}, false},
	};
	return pairs;
}

// Two separate trees share no identities: what moved in one is then removed
// and added.
Records WithoutMoves(const Records& records)
{
	Records split;
	for (const std::string& record : records) {
		if (record[0] != 'R') {
			split.insert(record);
			continue;
		}
		size_t tab = record.find('\t', 2);
		split.insert("D\t" + record.substr(2, tab - 2));
		split.insert("A\t" + record.substr(tab + 1));
	}
	return split;
}

TEST_F(DiffCommand, FoldersAndJsonLinesReportWhatEachPairChanged)
{
	for (const TreePair& pair : Pairs()) {
		SCOPED_TRACE(pair.name);
		TempDir before, after;
		BuildBase(before.Path());
		BuildBase(after.Path());
		// The same tree before the change, as a snapshot: its entries keep
		// their identities, so a move shows as one.
		std::string snapshot = TextListing(after.Path(), {"--format=jsonl", "--symlinks"});
		pair.change(after.Path());
		std::string changed = TextListing(after.Path(), {"--format=jsonl", "--symlinks"});

		struct Run {
			const char* sides;
			std::string old;
			std::string now;
			Records expected;
		};
		const std::vector<Run> runs = {
			{"two folders", before.Path(), after.Path(), WithoutMoves(pair.expected)},
			{"a snapshot and the folder", snapshot, after.Path(), pair.expected},
			{"two snapshots", snapshot, changed, pair.expected},
		};
		for (const Run& run : runs) {
			SCOPED_TRACE(run.sides);
			std::vector<std::string> arguments = pair.options;
			arguments.insert(arguments.end(), {"--name-status", "-z", run.old, run.now});
			ProcessResult result = Diff(arguments);
			EXPECT_EQ(ParseNulRecords(result.out), run.expected) << result.err;
			EXPECT_EQ(result.exitCode, run.expected.empty() ? 0 : 1) << result.err;
		}
	}
}

TEST_F(DiffCommand, TextListingsAgreeWithTheFoldersTheyList)
{
	const std::vector<std::vector<std::string>> listingOptions = {
		// Without links: the folder's links are then left out too.
		{},
		{"--symlinks"},
		{"--symlinks", "--size", "--modifiedtime"},
		{"--symlinks", "--size", "--createtime", "--modifiedtime"},
	};
	for (const std::vector<std::string>& options : listingOptions) {
		for (const TreePair& pair : Pairs()) {
			if (!pair.textShowsIt)
				continue;
			bool hasData = options.size() > 1;
			bool changesALink = std::string(pair.name).find("link") != std::string::npos;
			Records expected = WithoutMoves(pair.expected);
			if (options.empty() && changesALink)
				continue;
			// Without data columns a text shows no size or time.
			bool needsData = pair.expected.size() == 1 && pair.expected.begin()->front() == 'M'
				&& std::string(pair.name).find("turned") == std::string::npos;
			SCOPED_TRACE(std::string(pair.name) + (hasData ? ", with data" : ", no data"));
			TempDir before, after;
			BuildBase(before.Path());
			BuildBase(after.Path());
			pair.change(after.Path());
			if (needsData && !hasData)
				expected.clear();
			auto withoutTypeChange = [](Records records) {
				std::erase_if(records, [](const std::string& record) { return record[0] == 'M'; });
				return records;
			};
			std::string listing = TextListing(before.Path(), options);
			std::vector<std::string> arguments = pair.options;
			arguments.insert(arguments.end(), {"--name-status", "-z", listing, after.Path()});
			ProcessResult result = Diff(arguments);
			EXPECT_EQ(ParseNulRecords(result.out),
				pair.typeChange == 1 ? withoutTypeChange(expected) : expected)
				<< result.err;
			// And the other way round, text against text.
			std::string newListing = TextListing(after.Path(), options);
			arguments = pair.options;
			arguments.insert(arguments.end(), {"--name-status", "-z", listing, newListing});
			result = Diff(arguments);
			EXPECT_EQ(ParseNulRecords(result.out),
				pair.typeChange != 0 ? withoutTypeChange(expected) : expected)
				<< result.err;
		}
	}
}

// A folder compared with a snapshot is listed as the snapshot was: what
// that left out (a cache folder) is no news.
TEST_F(DiffCommand, AFolderIsListedAsTheSnapshotItMeetsWas)
{
	TempDir tree;
	BuildBase(tree.Path());
	MakeDir(tree / "cache");
	WriteFile(tree / "cache/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
	WriteFile(tree / "cache/blob", "x");
	std::string snapshot = TextListing(tree.Path(), {"--format=jsonl", "--exclude-caches"});
	ProcessResult result = Diff({"--name-status", snapshot, tree.Path()});
	EXPECT_EQ(result.out, "");
	EXPECT_EQ(result.exitCode, 0) << result.err;
	ProcessResult reversed = Diff({"--name-status", tree.Path(), snapshot});
	EXPECT_EQ(reversed.out, "");
	EXPECT_EQ(reversed.exitCode, 0) << reversed.err;
}

TEST_F(DiffCommand, ExitStatusIsTwoForASideThatCannotBeRead)
{
	TempDir tree;
	BuildBase(tree.Path());
	ProcessResult missing = Diff({tree / "nowhere", tree.Path()});
	EXPECT_EQ(missing.exitCode, 2);
	EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;

	WriteFile(tree / "broken.jsonl",
		"{\"record\":\"header\",\"tool\":\"foldtally-list\"}\n"
		"{\"record\":\"entry\",\"path\":\"a\"\n");
	ProcessResult broken = Diff({tree / "broken.jsonl", tree.Path()});
	EXPECT_EQ(broken.exitCode, 2);
	EXPECT_NE(broken.err.find("line 2"), std::string::npos) << broken.err;
}

// A listing through a pipe (bash's <(...), a FIFO) is read in one pass, as
// diff reads one.
TEST_F(DiffCommand, ReadsListingsThroughPipes)
{
	TempDir before, after;
	BuildBase(before.Path());
	BuildBase(after.Path());
	WriteFile(after / "added.txt", "new");
	std::string old = TextListing(before.Path(), {"--format=jsonl"});
	std::string text = TextListing(before.Path(), {});
	std::string fifo = fListings / "fifo";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	const std::vector<std::string> commands = {
		"\"$0\" --name-status <(cat \"$1\") \"$3\"",
		"\"$0\" --name-status <(cat \"$2\") <(\"$5\" --format=jsonl \"$3\")",
		"cat \"$1\" > \"$4\" & \"$0\" --name-status \"$4\" \"$3\"",
	};
	// Also with every entry put aside in the file and merged back.
	Environment tiny;
	tiny.Set("FOLDTALLY_DIFF_RUN_BYTES", "1");
	for (const std::string& command : commands) {
		SCOPED_TRACE(command);
		ProcessResult result =
			RunProcess({"bash", "-c", command, fDiff, old, text, after.Path(), fifo, fList});
		EXPECT_EQ(result.out, "A\tadded.txt\n") << result.err;
		EXPECT_EQ(result.exitCode, 1) << result.err;
		ProcessResult spilled = RunProcessWith(tiny,
			{"bash", "-c", command, fDiff, old, text, after.Path(), fifo, fList});
		EXPECT_EQ(spilled.out, "A\tadded.txt\n") << spilled.err;
		EXPECT_EQ(spilled.exitCode, 1) << spilled.err;
	}
}

// The entry records of a JSON Lines listing in the reverse order: every
// entry before its folder, no folder's entries together.
std::string Reversed(const std::string& listing)
{
	std::vector<std::string> lines;
	size_t start = 0;
	for (size_t end; (end = listing.find('\n', start)) != std::string::npos; start = end + 1)
		lines.push_back(listing.substr(start, end - start + 1));
	if (lines.size() > 2)
		std::reverse(lines.begin() + 1, lines.end() - 1);
	std::string text;
	for (const std::string& line : lines)
		text += line;
	return text;
}

// Past its memory budget a side's sorted entries go to a file with no name
// and are merged back from it: with a budget of one byte, every entry is a
// run of its own, and every form says byte for byte what it says with the
// side in memory, also of a listing whose records come in no tree's order.
TEST_F(DiffCommand, SidesSortedThroughAFileGiveTheSameComparison)
{
	Environment tiny;
	tiny.Set("FOLDTALLY_DIFF_RUN_BYTES", "1");
	// Every form of two snapshots; the records of the others.
	const std::vector<std::vector<std::string>> allForms = {{"--name-status", "-z"},
		{"--format=jsonl"}, {"--format=html"}, {}};
	const std::vector<std::vector<std::string>> records = {{"--format=jsonl"}};
	for (const TreePair& pair : Pairs()) {
		SCOPED_TRACE(pair.name);
		TempDir before, after;
		BuildBase(before.Path());
		BuildBase(after.Path());
		std::string snapshot = TextListing(after.Path(), {"--format=jsonl", "--symlinks"});
		std::string text = TextListing(after.Path(), {"--symlinks", "--size", "--modifiedtime"});
		std::string names = TextListing(after.Path(), {"--symlinks"});
		pair.change(after.Path());
		std::string changed = TextListing(after.Path(), {"--format=jsonl", "--symlinks"});
		std::string reversed = changed + ".reversed";
		WriteFile(reversed, Reversed(ReadFile(changed)));
		const std::vector<std::pair<std::string, std::string>> sides = {{snapshot, changed},
			{snapshot, reversed}, {reversed, snapshot}, {text, changed}, {changed, names}};
		for (const auto& [old, now] : sides) {
			const std::vector<std::vector<std::string>>& forms =
				old == snapshot && now == changed ? allForms : records;
			for (const std::vector<std::string>& form : forms) {
				std::vector<std::string> arguments = {fDiff};
				arguments.insert(arguments.end(), pair.options.begin(), pair.options.end());
				arguments.insert(arguments.end(), form.begin(), form.end());
				arguments.insert(arguments.end(), {old, now});
				SCOPED_TRACE(old + " " + now + " " + (form.empty() ? "" : form[0]));
				ProcessResult inMemory = RunProcess(arguments);
				ProcessResult spilled = RunProcessWith(tiny, arguments);
				EXPECT_LE(inMemory.exitCode, 1) << inMemory.err;
				EXPECT_EQ(spilled.exitCode, inMemory.exitCode);
				EXPECT_EQ(spilled.out, inMemory.out);
				EXPECT_EQ(spilled.err, inMemory.err);
			}
		}
		ProcessResult inOrder = Diff({"--name-status", snapshot, changed});
		ProcessResult outOfOrder = Diff({"--name-status", snapshot, reversed});
		EXPECT_EQ(outOfOrder.out, inOrder.out);
	}
}

// What makes a listing no listing is found as its sorted entries are gone
// through, in memory or from the file alike, and refused with nothing
// written: a path there twice, a path whose folder is not there.
TEST_F(DiffCommand, SortedSidesStillRefuseWhatNoListingHolds)
{
	TempDir tree;
	BuildBase(tree.Path());
	std::string good = TextListing(tree.Path(), {"--format=jsonl"});
	std::string listing = ReadFile(good);
	std::string header = listing.substr(0, listing.find('\n') + 1);
	std::string summary = listing.substr(listing.rfind('\n', listing.size() - 2) + 1);
	auto entry = [](const std::string& path, const char* type) {
		return "{\"record\":\"entry\",\"path\":\"" + path + "\",\"type\":\"" + type
			+ "\",\"size\":1}\n";
	};
	struct Case {
		std::string entries;
		const char* message;
	};
	const std::vector<Case> cases = {
		{entry("b", "dir") + entry("b/x", "file") + entry("a", "file") + entry("b/x", "file"),
			"'b/x' is listed twice"},
		{entry("a", "file") + entry("c/d/e", "file") + entry("c", "dir"),
			"the folder 'c/d' is not listed, only what it holds"},
	};
	Environment tiny;
	tiny.Set("FOLDTALLY_DIFF_RUN_BYTES", "1");
	for (const Case& test : cases) {
		SCOPED_TRACE(test.message);
		std::string bad = tree / "bad.jsonl";
		WriteFile(bad, header + test.entries + summary);
		for (const std::vector<std::string>& sides :
			{std::vector<std::string> {bad, good}, std::vector<std::string> {good, bad}}) {
			std::vector<std::string> arguments = {fDiff, "--name-status", sides[0], sides[1]};
			for (ProcessResult result : {RunProcess(arguments), RunProcessWith(tiny, arguments)}) {
				EXPECT_EQ(result.exitCode, 2);
				EXPECT_EQ(result.out, "");
				EXPECT_NE(
					result.err.find("cannot read '" + bad + "': not a listing: " + test.message),
					std::string::npos)
					<< result.err;
			}
		}
	}
}

// An output that is one of the sides (the same file, a hard link or a link
// to it) would write over the listing kept: refused, the side untouched.
TEST_F(DiffCommand, RefusesAnOutputThatIsASide)
{
	TempDir tree;
	BuildBase(tree.Path());
	std::string kept = TextListing(tree.Path(), {"--format=jsonl"});
	std::string bytes = ReadFile(kept);
	ASSERT_EQ(link(kept.c_str(), (fListings / "hard").c_str()), 0);
	MakeLink(kept, fListings / "soft");
	for (const std::string& output : {kept, fListings / "hard", fListings / "soft"}) {
		SCOPED_TRACE(output);
		ProcessResult result = Diff({"-o", output, kept, tree.Path()});
		EXPECT_EQ(result.exitCode, 2);
		EXPECT_NE(result.err.find("is OLD"), std::string::npos) << result.err;
		ProcessResult reversed = Diff({"-o", output, tree.Path(), kept});
		EXPECT_EQ(reversed.exitCode, 2);
		EXPECT_NE(reversed.err.find("is NEW"), std::string::npos) << reversed.err;
		EXPECT_EQ(ReadFile(kept), bytes);
	}
}

// -o FILE is all or nothing, as a listing's output is: a write that fails
// part way, or a signal, leaves the file's old content.
TEST_F(DiffCommand, AnOutputThatFailsPartWayKeepsItsOldContent)
{
	TempDir before, after;
	for (int i = 0; i < 200; i++)
		WriteFile(after / ("a-file-with-a-long-name-" + std::to_string(i)));
	std::string output = fListings / "comparison";
	// Beyond the limit of one block of 1024 bytes: the first write fails.
	WriteFile(output, "old content\n");
	ProcessResult limited =
		RunProcess({"bash", "-c", "ulimit -f 1; exec \"$0\" -o \"$1\" \"$2\" \"$3\"", fDiff, output,
			before.Path(), after.Path()});
	EXPECT_EQ(limited.exitCode, 2);
	EXPECT_NE(limited.err.find("File too large"), std::string::npos) << limited.err;
	EXPECT_EQ(ReadFile(output), "old content\n");
	if (!CanInjectFaults())
		GTEST_SKIP() << "strace cannot trace here";
	ProcessResult interrupted =
		RunProcess(Injecting(output, "write:error=EINTR:signal=SIGTERM:when=1",
			{fDiff, "-o", output, before.Path(), after.Path()}));
	EXPECT_EQ(interrupted.exitCode, -1) << interrupted.err;
	EXPECT_EQ(ReadFile(output), "old content\n");
	ProcessResult whole = Diff({"-o", output, before.Path(), after.Path()});
	EXPECT_EQ(whole.exitCode, 1);
	EXPECT_EQ(ReadFile(output), Diff({before.Path(), after.Path()}).out);
}

// The names of the program's own descriptors are written through them, as
// find's -fprint /dev/stdout, tee and sort -o do.
TEST_F(DiffCommand, WritesToTheNamesOfItsOwnDescriptors)
{
	TempDir before, after;
	WriteFile(after / "added");
	std::string copy = fListings / "copy";
	struct Case {
		std::string command;
		std::string out;
	};
	const std::vector<Case> cases = {
		{"\"$0\" --name-status -o /dev/stdout \"$1\" \"$2\" | cat", "A\tadded\n"},
		{"\"$0\" --name-status -o /dev/fd/1 \"$1\" \"$2\" | cat", "A\tadded\n"},
		{"\"$0\" --name-status -o >(cat > \"$3\") \"$1\" \"$2\"; wait $!; cat \"$3\"",
			"A\tadded\n"},
		// Appended to, as standard output opened to append is.
		{"echo first > \"$3\"; \"$0\" --name-status -o /dev/stdout \"$1\" \"$2\" >> \"$3\"; "
		 "cat \"$3\"",
			"first\nA\tadded\n"},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.command);
		ProcessResult result =
			RunProcess({"bash", "-c", test.command, fDiff, before.Path(), after.Path(), copy});
		EXPECT_EQ(result.out, test.out) << result.err;
	}
}

// Out of memory, the comparison ends as diff's does: a message and status
// 2, not an abort.
TEST_F(DiffCommand, MemoryExhaustedIsTroubleWithAMessage)
{
	const std::string limit = "ulimit -v 100000; exec \"$0\" \"$@\"";
	if (RunProcess({"bash", "-c", limit, fDiff, "--version"}).exitCode != 0)
		GTEST_SKIP() << "the program cannot start in 100 MB of address space here";
	// Two listings whose names alone take more than that.
	std::string listing = fListings / "large.jsonl";
	{
		std::string text = "{\"record\":\"header\",\"tool\":\"foldtally-list\"}\n";
		std::string padding(200, 'n');
		for (int i = 0; i < 400000; i++) {
			text += "{\"record\":\"entry\",\"path\":\"" + std::to_string(i) + padding
				+ "\",\"type\":\"file\",\"size\":1}\n";
		}
		WriteFile(listing, text + "{\"record\":\"summary\"}\n");
	}
	ProcessResult result = RunProcess({"bash", "-c", limit, fDiff, listing, listing});
	EXPECT_EQ(result.exitCode, 2) << result.err;
	EXPECT_EQ(result.err, "foldtally-diff: memory exhausted\n");
}

// Both programs take and refuse the same values of the options they share.
TEST_F(DiffCommand, TakesTheSharedOptionsAsTheListingDoes)
{
	TempDir tree;
	BuildBase(tree.Path());
	struct Case {
		std::vector<std::string> options;
		int status; // foldtally-list's (foldtally-diff's is 2 for any refusal)
		const char* error;
	};
	const std::vector<Case> cases = {
		{{"--exclude="}, 2, "the exclude glob is empty"},
		{{"--exclude=/"}, 2, "the exclude glob '/' names nothing"},
		{{"-L", "0"}, 2, "invalid depth '0'"},
		{{"-L", "999999999999"}, 0, ""},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.options[0]);
		std::vector<std::string> list = {fList};
		list.insert(list.end(), test.options.begin(), test.options.end());
		list.push_back(tree.Path());
		ProcessResult listed = RunProcess(list);
		std::vector<std::string> diff = test.options;
		diff.insert(diff.end(), {tree.Path(), tree.Path()});
		ProcessResult compared = Diff(diff);
		EXPECT_EQ(listed.exitCode, test.status) << listed.err;
		EXPECT_EQ(compared.exitCode, test.status == 0 ? 0 : 2) << compared.err;
		EXPECT_NE(listed.err.find(test.error), std::string::npos) << listed.err;
		EXPECT_NE(compared.err.find(test.error), std::string::npos) << compared.err;
	}
}

// In both programs' --help, the short options start at column 2, the long
// ones at column 6, and every description at column 21, at least two spaces
// after its option (or on the next line).
TEST_F(DiffCommand, HelpAlignsEveryOptionAndDescription)
{
	for (const std::string& program : {fDiff, fList}) {
		SCOPED_TRACE(program);
		ProcessResult help = RunProcess({program, "--help"});
		ASSERT_EQ(help.exitCode, 0);
		size_t start = 0;
		int options = 0;
		for (size_t end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1) {
			std::string line = help.out.substr(start, end - start);
			bool isShort = line.starts_with("  -") && !line.starts_with("  --");
			bool isLong = line.starts_with("      --");
			if (!isShort && !isLong) {
				EXPECT_FALSE(line.starts_with("  --")) << line;
				continue;
			}
			SCOPED_TRACE(line);
			options++;
			size_t optionEnd = line.find(' ', isShort ? 2 : 6);
			if (isShort && line.substr(2, 4).ends_with(", "))
				optionEnd = line.find(' ', 6);
			if (optionEnd == std::string::npos)
				continue; // the description follows on the next line
			EXPECT_LE(optionEnd + 2, 21u);
			EXPECT_EQ(line.find_first_not_of(' ', optionEnd), 21u);
		}
		EXPECT_GT(options, 10);
	}
}

TEST_F(DiffCommand, NameStatusQuotesPathsThatALineCannotHold)
{
	TempDir before, after;
	MakeDir(after / "a\tb");
	ProcessResult result = Diff({"--name-status", before.Path(), after.Path()});
	EXPECT_EQ(result.out, "A\t\"a\\tb\"\n");
}

TEST_F(DiffCommand, TheTreeShowsOnlyTheChangedPartsWithTheirMarks)
{
	TempDir before, after;
	BuildBase(before.Path());
	BuildBase(after.Path());
	WriteFile(after / "src/util/y.h", "12345");
	unlink((after / "docs/guide.txt").c_str());
	ProcessResult result = Diff({"--color=never", before.Path(), after.Path()});
	EXPECT_EQ(result.out,
		"  docs  (-7 octets)\n"
		"D \t`--guide.txt  7 octets\n"
		"  src  (+5 octets)\n"
		"  \t`--util  (+5 octets)\n"
		"A \t\t`--y.h  5 octets\n"
		"1 added, 1 removed, 0 changed, 0 moved; size -2 octets\n");
	EXPECT_EQ(result.exitCode, 1);

	ProcessResult colored = Diff({"--color=always", before.Path(), after.Path()});
	EXPECT_NE(colored.out.find("\033[32mA "), std::string::npos) << colored.out;
}

// The arguments that run the command as the user nobody when this test runs
// as root (who reads every folder); empty when nobody cannot run it.
std::vector<std::string> AsUnprivileged(std::vector<std::string> command)
{
	if (geteuid() != 0)
		return command;
	const std::vector<std::string> become = {"setpriv", "--reuid=65534", "--regid=65534",
		"--clear-groups", "--"};
	std::vector<std::string> version = become;
	version.insert(version.end(), {command[0], "--version"});
	if (RunProcess(version).exitCode != 0)
		return {};
	command.insert(command.begin(), become.begin(), become.end());
	return command;
}

TEST_F(DiffCommand, UnreadableFolderIsNotComparedAndSaysSo)
{
	TempDir before, after;
	BuildBase(before.Path());
	BuildBase(after.Path());
	WriteFile(after / "src/util/new.h");
	chmod((after / "src/util").c_str(), 0);
	std::vector<std::string> command =
		AsUnprivileged({fDiff, "--name-status", before.Path(), after.Path()});
	if (command.empty()) {
		chmod((after / "src/util").c_str(), 0755);
		GTEST_SKIP() << "nobody cannot run the program here";
	}
	ProcessResult result = RunProcess(command);
	chmod((after / "src/util").c_str(), 0755);
	EXPECT_EQ(result.out, "");
	EXPECT_EQ(result.exitCode, 2);
	EXPECT_NE(result.err.find("src/util"), std::string::npos) << result.err;
}

} // namespace

namespace {

// The ctime text of a time, as the comparison's first line shows it.
std::string CtimeText(time_t when)
{
	char text[32];
	struct tm local {};
	localtime_r(&when, &local);
	strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
	return text;
}

// The one comparison that --desktop wrote into `home`: its name and content.
std::pair<std::string, std::string> WrittenComparison(const std::string& home)
{
	std::vector<std::string> written = ReadDirOrder(home);
	EXPECT_EQ(written.size(), 1u);
	if (written.size() != 1)
		return {};
	return {written[0], ReadFile(home + "/" + written[0])};
}

std::string NameOf(const std::string& path)
{
	return path.substr(path.rfind('/') + 1);
}

// What a run from the desktop without a display gets: HOME is `home`, and
// the alerts go to the error output.
Environment DesktopEnvironment(const std::string& home)
{
	Environment environment;
	environment.Set("HOME", home);
	environment.Unset("DISPLAY");
	environment.Unset("WAYLAND_DISPLAY");
	return environment;
}

// The file managers' way in: the comparison lands in the home folder under
// the proposed name and is opened in the editor; a wrong selection is told
// in an alert (on the error output, with no display).
TEST_F(DiffCommand, DesktopWritesTheComparisonHomeAndOpensIt)
{
	TempDir home, before, after;
	BuildBase(before.Path());
	BuildBase(after.Path());
	WriteFile(after / "added.txt", "new");
	// Two folders: the one modified last is NEW.
	SetModificationTime(before.Path(), kOldTime);
	SetModificationTime(after.Path(), kOldTime + 60);
	EditorStandIn editor;
	Environment environment = DesktopEnvironment(home.Path());
	ProcessResult result =
		RunProcessWith(environment, {fDiff, "--desktop", before.Path(), after.Path()});
	EXPECT_EQ(result.exitCode, 1) << result.err;
	auto [name, content] = WrittenComparison(home.Path());
	std::string expectedStart =
		"compare.[" + NameOf(before.Path()) + "]-[" + NameOf(after.Path()) + "]@";
	EXPECT_EQ(name.rfind(expectedStart, 0), 0u) << name;
	EXPECT_EQ(content,
		"OLD '" + before.Path() + "' (modified " + CtimeText(kOldTime) + "), NEW '" + after.Path()
			+ "' (modified " + CtimeText(kOldTime + 60)
			+ ")\nA added.txt  3 octets\n1 added, 0 removed, 0 changed, 0 moved; size +3 "
			  "octets\n");
	std::optional<std::vector<std::string>> opened = editor.WaitForArguments(60000);
	ASSERT_TRUE(opened.has_value());
	EXPECT_EQ(opened->back(), home / name);

	ProcessResult one = RunProcessWith(environment, {fDiff, "--desktop", before.Path()});
	EXPECT_EQ(one.exitCode, 2);
	EXPECT_NE(one.err.find("Select two listings"), std::string::npos) << one.err;
}

// Given -o, --desktop writes there, in the form its name ends in, as the
// options window's output field chooses: ".html" the changes' page, holding
// the records that --format=jsonl writes of the sides in the order taken
// (the older first), anything else the text. Either is opened; nothing is
// written home.
TEST_F(DiffCommand, DesktopWritesTheFormItsOutputNameEndsIn)
{
	TempDir home, out, sides;
	MakeDir(sides / "b-older");
	MakeDir(sides / "a-newer");
	BuildBase(sides / "b-older");
	BuildBase(sides / "a-newer");
	WriteFile(sides / "a-newer/added.txt", "new");
	SetModificationTime(sides / "b-older", kOldTime);
	SetModificationTime(sides / "a-newer", kOldTime + 60);
	ProcessResult records =
		RunProcess({fDiff, "--format=jsonl", sides / "b-older", sides / "a-newer"});
	ASSERT_EQ(records.exitCode, 1) << records.err;
	ASSERT_NE(records.out.find("added.txt"), std::string::npos) << records.out;
	for (const char* name : {"changes.HTML", "changes.txt"}) {
		SCOPED_TRACE(name);
		EditorStandIn opener;
		Environment environment;
		environment.Set("HOME", home.Path());
		environment.Unset("DISPLAY");
		environment.Unset("WAYLAND_DISPLAY");
		// In name order, newer first, as the file managers hand them over.
		ProcessResult result = RunProcessWith(environment,
			{fDiff, "--desktop", "-o", out / name, sides / "a-newer", sides / "b-older"});
		EXPECT_EQ(result.exitCode, 1) << result.err;
		std::string content = ReadFile(out / name);
		if (name == std::string("changes.HTML")) {
			EXPECT_EQ(content.rfind("<!DOCTYPE html>", 0), 0u);
			std::string start = "<script type=\"application/x-ndjson\" id=\"ft-changes\">\n";
			size_t at = content.find(start);
			ASSERT_NE(at, std::string::npos);
			at += start.size();
			EXPECT_EQ(content.substr(at, content.find("</script>", at) - at), records.out);
		} else {
			EXPECT_EQ(content.rfind("OLD '" + sides / "b-older" + "'", 0), 0u) << content;
			EXPECT_NE(content.find("\nA added.txt  3 octets\n"), std::string::npos) << content;
		}
		std::optional<std::vector<std::string>> opened = opener.WaitForArguments(60000);
		ASSERT_TRUE(opened.has_value());
		EXPECT_EQ(opened->back(), out / name);
	}
	EXPECT_TRUE(ReadDirOrder(home.Path()).empty());
}

// Interrupted while it writes the comparison home, --desktop leaves no file
// there and ends by the signal.
TEST_F(DiffCommand, DesktopInterruptedLeavesNoComparison)
{
	if (!CanInjectFaults())
		GTEST_SKIP() << "strace cannot trace here";
	TempDir home, before, after;
	WriteFile(after / "added.txt", "new");
	Environment environment = DesktopEnvironment(home.Path());
	// Its first write is the comparison's.
	ProcessResult result = RunProcessWith(environment,
		Injecting("", "write:error=EINTR:signal=SIGTERM:when=1",
			{fDiff, "--desktop", before.Path(), after.Path()}));
	EXPECT_EQ(result.exitCode, -1) << result.err;
	EXPECT_TRUE(ReadDirOrder(home.Path()).empty());
}

// The file managers hand the selection over in name order, whatever the
// order of the clicks: "album-after" comes before "album-before". From the
// desktop the older side is OLD: a JSON Lines listing by the time its
// header says it began (not its file's time), a text listing by its file's
// time, a folder by its own; a listing is older than a folder. On the
// command line the order given stays.
TEST_F(DiffCommand, DesktopTakesTheOlderSideForOld)
{
	TempDir sides;
	MakeDir(sides / "album-before");
	MakeDir(sides / "album-after");
	for (const char* side : {"album-before", "album-after"}) {
		BuildBase(sides / side);
		WriteFile(
			sides / side + (side == std::string("album-before") ? "/gone.txt" : "/added.txt"));
	}
	// JSON Lines listings whose headers say when they began, opposite to the
	// files' own times.
	auto jsonl = [&](const char* side, const char* name, int64_t startSeconds, time_t fileTime) {
		std::string path = sides / name;
		ProcessResult listed = RunProcess({fList, "--format=jsonl", "-o", path, sides / side});
		EXPECT_EQ(listed.exitCode, 0) << listed.err;
		std::string text = ReadFile(path);
		size_t at = text.find("\"start_ns\":");
		size_t end = text.find_first_of(",}", at);
		EXPECT_NE(at, std::string::npos);
		text.replace(at, end - at, "\"start_ns\":" + std::to_string(startSeconds) + "000000123");
		WriteFile(path, text);
		SetModificationTime(path, fileTime);
	};
	jsonl("album-before", "album-before.jsonl", kOldTime, kOldTime + 200);
	jsonl("album-after", "album-after.jsonl", kOldTime + 100, kOldTime);
	auto text = [&](const char* side, const char* name, time_t when) {
		std::string path = sides / name;
		ProcessResult listed = RunProcess({fList, "-o", path, sides / side});
		EXPECT_EQ(listed.exitCode, 0) << listed.err;
		SetModificationTime(path, when);
	};
	text("album-before", "album-before.txt", kOldTime);
	text("album-after", "album-after.txt", kOldTime + 100);
	SetModificationTime(sides / "album-before", kOldTime + 5000);
	SetModificationTime(sides / "album-after", kOldTime + 9000);

	struct Case {
		const char* what;
		std::string first; // in name order, as the file manager gives them
		std::string second;
		std::string old;
	};
	const std::vector<Case> cases = {
		{"two JSON Lines listings", sides / "album-after.jsonl", sides / "album-before.jsonl",
			sides / "album-before.jsonl"},
		{"two text listings", sides / "album-after.txt", sides / "album-before.txt",
			sides / "album-before.txt"},
		{"two folders", sides / "album-after", sides / "album-before", sides / "album-before"},
		{"a folder and a listing of the other", sides / "album-after", sides / "album-before.txt",
			sides / "album-before.txt"},
		{"a folder and a listing of the other", sides / "album-after", sides / "album-before.jsonl",
			sides / "album-before.jsonl"},
	};
	for (const Case& run : cases) {
		SCOPED_TRACE(run.what + (": " + NameOf(run.second)));
		TempDir home;
		EditorStandIn editor;
		Environment environment = DesktopEnvironment(home.Path());
		ProcessResult result =
			RunProcessWith(environment, {fDiff, "--desktop", run.first, run.second});
		EXPECT_EQ(result.exitCode, 1) << result.err;
		auto [name, content] = WrittenComparison(home.Path());
		std::string now = run.old == run.first ? run.second : run.first;
		EXPECT_EQ(name.rfind("compare.[" + NameOf(run.old) + "]-[" + NameOf(now) + "]@", 0), 0u)
			<< name;
		EXPECT_EQ(content.rfind("OLD '" + run.old + "' (", 0), 0u) << content;
		EXPECT_NE(content.find(", NEW '" + now + "' ("), std::string::npos) << content;
		EXPECT_NE(content.find("\nA added.txt"), std::string::npos) << content;
		EXPECT_NE(content.find("\nD gone.txt"), std::string::npos) << content;
		EXPECT_TRUE(editor.WaitForArguments(60000).has_value());

		ProcessResult given = Diff({"--name-status", run.first, run.second});
		EXPECT_NE(given.out.find("A\tgone.txt\n"), std::string::npos) << given.out;
		EXPECT_NE(given.out.find("D\tadded.txt\n"), std::string::npos) << given.out;
	}
}

// A folder modified beyond 2262, where its time in nanoseconds passes 64
// bits, is still the newer side, and the first line tells its date.
TEST_F(DiffCommand, DesktopTellsTheAgeOfAFolderModifiedBeyond2262)
{
	TempDir sides, home;
	MakeDir(sides / "a-late");
	MakeDir(sides / "b-early");
	WriteFile(sides / "b-early/gone.txt");
	const time_t late = 13569465600; // 2400-01-01T00:00:00Z
	SetModificationTime(sides / "a-late", late);
	SetModificationTime(sides / "b-early", kOldTime);
	EditorStandIn editor;
	Environment environment = DesktopEnvironment(home.Path());
	ProcessResult result =
		RunProcessWith(environment, {fDiff, "--desktop", sides / "a-late", sides / "b-early"});
	EXPECT_EQ(result.exitCode, 1) << result.err;
	auto [name, content] = WrittenComparison(home.Path());
	EXPECT_EQ(content.rfind("OLD '" + sides / "b-early" + "' (modified " + CtimeText(kOldTime)
					  + "), NEW '" + sides / "a-late" + "' (modified " + CtimeText(late) + ")\n",
				  0),
		0u)
		<< content;
	EXPECT_NE(content.find("\nD gone.txt"), std::string::npos) << content;
	EXPECT_TRUE(editor.WaitForArguments(60000).has_value());
}

} // namespace
