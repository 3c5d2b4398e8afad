// The tree of the text listing: line shapes, connectors, the columns turned
// off below a last entry, links, unreadable folders, odd names, and where the
// data column lands for each.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ChildProcess.h"
#include "FixtureTree.h"
#include "ListingCalls.h"

using namespace fixture;

namespace {

// Joins lines, each given without its line feed.
std::string Text(const std::vector<std::string>& lines)
{
	std::string text;
	for (const std::string& line : lines)
		text += line + "\n";
	return text;
}

// A line of the listing and the entry it shows, by its path below the root.
struct Line {
	std::string text;
	std::string path;
};

// The listing of these lines with the size column: the data start 20 bytes
// after the longest line, counted with four bytes more and its line feed
// (from the last line feed of a name that holds one).
std::string SizedText(const std::string& root, const std::vector<Line>& lines)
{
	size_t longest = 0;
	for (const Line& line : lines)
		longest = std::max(longest, line.text.size() + 5);
	std::string text;
	for (const Line& line : lines) {
		size_t lastLine = line.text.rfind('\n');
		size_t column =
			lastLine == std::string::npos ? line.text.size() : line.text.size() - lastLine - 1;
		text += line.text + std::string(longest + 20 > column ? longest + 20 - column : 0, ' ');
		bool isLink =
			line.text.size() > 4 && line.text.compare(line.text.size() - 4, 4, " (S)") == 0;
		text += (isLink ? std::string("SYMLINK") : SizeText(TimesOf(root + "/" + line.path).size))
			+ " \n";
	}
	return text;
}

// Names the two cases of a test over a bool.
auto BoolCaseNames(std::string whenTrue, std::string whenFalse)
{
	return
		[=](const testing::TestParamInfo<bool>& info) { return info.param ? whenTrue : whenFalse; };
}

std::vector<std::string> TextsOf(const std::vector<Line>& lines)
{
	std::vector<std::string> texts;
	for (const Line& line : lines)
		texts.push_back(line.text);
	return texts;
}

// The folder of the example: a.txt, src and b.txt; src holding main.c, util
// (with x.h alone in it) and z.c, util placed in src as asked.
struct ExampleTree {
	explicit ExampleTree(bool utilLast)
	{
		top = CreateInOrder(root.Path(),
			{{Kind::kFile, "a.txt"}, {Kind::kDirectory, "src"}, {Kind::kFile, "b.txt"}});
		std::string src = root / top[1];
		if (utilLast) {
			inSrc = CreateInOrder(src,
				{{Kind::kFile, "main.c"}, {Kind::kFile, "z.c"}, {Kind::kDirectory, "util"}});
			util = inSrc[2];
		} else {
			inSrc = CreateInOrder(src,
				{{Kind::kFile, "main.c"}, {Kind::kDirectory, "util"}, {Kind::kFile, "z.c"}});
			util = inSrc[1];
		}
		WriteFile(src + "/" + util + "/x.h", "#pragma once\n");
	}

	TempDir root;
	std::vector<std::string> top;
	std::vector<std::string> inSrc;
	std::string util;
};

} // namespace

std::string Expected(const std::string& root, const std::vector<Line>& lines, bool sized)
{
	return sized ? SizedText(root, lines) : Text(TextsOf(lines));
}

// Plain, and with sizes: the data column follows from the longest line.
class ExampleTreeTest : public testing::TestWithParam<bool> {
protected:
	// Expects the listing of the tree: its top entries, src's lines (each
	// with its path below src) right after src.
	void ExpectListing(const ExampleTree& tree, const std::vector<Line>& inSrc)
	{
		bool sized = GetParam();
		std::vector<Line> lines = {{tree.top[0], tree.top[0]}, {tree.top[1], tree.top[1]}};
		for (const Line& line : inSrc)
			lines.push_back({line.text, tree.top[1] + "/" + line.path});
		lines.push_back({tree.top[2], tree.top[2]});
		EXPECT_EQ(Listing(tree.root.Path(), Options(true, false, sized)),
			Expected(tree.root.Path(), lines, sized));
	}
};

TEST_P(ExampleTreeTest, SevenLinesWithBarsAndConnectors)
{
	ExampleTree tree(false);
	ExpectListing(tree,
		{
			{"\t|--" + tree.inSrc[0], tree.inSrc[0]},
			{"\t|--" + tree.util, tree.util},
			{"\t|\t`--x.h", tree.util + "/x.h"},
			{"\t`--" + tree.inSrc[2], tree.inSrc[2]},
		});
}

TEST_P(ExampleTreeTest, LastSubdirectoryTurnsItsColumnOff)
{
	ExampleTree tree(true);
	ExpectListing(tree,
		{
			{"\t|--" + tree.inSrc[0], tree.inSrc[0]},
			{"\t|--" + tree.inSrc[1], tree.inSrc[1]},
			{"\t`--" + tree.util, tree.util},
			{"\t\t`--x.h", tree.util + "/x.h"},
		});
}

INSTANTIATE_TEST_SUITE_P(PlainAndSized, ExampleTreeTest, testing::Bool(),
	BoolCaseNames("Sized", "Plain"));

// Columns on and off mixed on one line, and a column turned off in one
// subtree that must not reach a later sibling's subtree.
TEST(TextListing, EachSubtreeKeepsItsOwnColumns)
{
	TempDir root;
	MakeDir(root / "A");
	std::vector<std::string> a = CreateInOrder(root / "A",
		{{Kind::kDirectory, "B"}, {Kind::kDirectory, "X"}, {Kind::kFile, "W"}});
	std::string b = root / "A/" + a[0];
	std::string x = root / "A/" + a[1];
	MakeDir(b + "/C");
	std::vector<std::string> c =
		CreateInOrder(b + "/C", {{Kind::kDirectory, "D"}, {Kind::kFile, "Y"}});
	WriteFile(b + "/C/" + c[0] + "/F");
	std::vector<std::string> inX = CreateInOrder(x, {{Kind::kDirectory, "P"}, {Kind::kFile, "Q"}});
	WriteFile(x + "/" + inX[0] + "/R");

	std::vector<std::string> lines = {
		"A",
		"\t|--" + a[0],
		"\t|\t`--C",
		"\t|\t\t|--" + c[0],
		"\t|\t\t|\t`--F",
		"\t|\t\t`--" + c[1],
		"\t|--" + a[1],
		"\t|\t|--" + inX[0],
		"\t|\t|\t`--R",
		"\t|\t`--" + inX[1],
		"\t`--" + a[2],
	};
	EXPECT_EQ(Listing(root.Path(), Options(true, false)), Text(lines));
	// The longest line, "\t|\t\t|\t`--F", is 10 bytes: with data, 15, and
	// the data start at 35 on every line.
	for (const std::string& line : SplitLines(Listing(root.Path(), Options(true, false, true)))) {
		ASSERT_GT(line.size(), 35u) << line;
		EXPECT_TRUE(line[35] >= '0' && line[35] <= '9' && line[34] == ' ') << line;
		EXPECT_LE(line.find_last_not_of(' ', 34), 10u) << line;
	}
}

TEST(TextListing, InALargeFolderOnlyTheLastEntryGetsTheCorner)
{
	TempDir root;
	MakeDir(root / "many");
	for (int i = 0; i < 3000; i++)
		WriteFile(root / "many/entry-with-a-longish-name-" + std::to_string(i));
	std::vector<std::string> lines = {"many"};
	for (const std::string& name : ReadDirOrder(root / "many"))
		lines.push_back("\t|--" + name);
	lines.back().replace(1, 1, "`");
	EXPECT_EQ(Listing(root.Path(), Options(true, false)), Text(lines));
}

TEST(TextListing, WithoutRecursionOnlyTopNamesAppear)
{
	ExampleTree tree(false);
	EXPECT_EQ(Listing(tree.root.Path(), Options(false, false)),
		Text({tree.top[0], tree.top[1], tree.top[2]}));
	std::vector<Line> top;
	for (const std::string& name : tree.top)
		top.push_back({name, name});
	EXPECT_EQ(Listing(tree.root.Path(), Options(false, false, true)),
		SizedText(tree.root.Path(), top));
}

TEST(BuildListing, PlainTreeFollowsSubdirsOption)
{
	ExampleTree tree(true);
	std::string deep = Listing(tree.root.Path(), Options(true, false));
	EXPECT_EQ(deep,
		Text({tree.top[0], tree.top[1], "\t|--" + tree.inSrc[0], "\t|--" + tree.inSrc[1],
			"\t`--" + tree.util, "\t\t`--x.h", tree.top[2]}));
	EXPECT_EQ(Listing(tree.root.Path(), Options(false, false)),
		Text({tree.top[0], tree.top[1], tree.top[2]}));
}

TEST(TextListing, EmptyOrMissingFolderGivesNothing)
{
	TempDir root;
	MakeDir(root / "empty");
	for (const ListingOptions& options :
		{Options(true, true), Options(true, true, true, true, true)}) {
		EXPECT_EQ(Listing(root / "empty", options), "");
		EXPECT_EQ(Listing(root / "missing", options), "");
	}
}

// top holds sub (with x) and then lnk, a link to sub, yielded last. Left out,
// the link still counts as top's last entry: sub keeps "|" and its column
// keeps its bar below it. Included, it is one plain line, not descended.
class LastLinkTest : public testing::TestWithParam<bool> {};

TEST_P(LastLinkTest, LinkYieldedLastDecidesTheConnectors)
{
	bool includeSymlinks = GetParam();
	TempDir root;
	MakeDir(root / "top");
	std::vector<std::string> names =
		CreateInOrder(root / "top", {{Kind::kDirectory, "sub"}, {Kind::kLink, "lnk", "sub"}});
	WriteFile(root / "top/" + names[0] + "/x", "x");

	std::vector<Line> lines = {{"top", "top"}, {"\t|--" + names[0], "top/" + names[0]},
		{"\t|\t`--x", "top/" + names[0] + "/x"}};
	if (includeSymlinks)
		lines.push_back({"\t`--" + names[1] + " (S)", "top/" + names[1]});
	EXPECT_EQ(Listing(root.Path(), Options(true, includeSymlinks)), Text(TextsOf(lines)));
	EXPECT_EQ(Listing(root.Path(), Options(true, includeSymlinks, true)),
		SizedText(root.Path(), lines));
}

INSTANTIATE_TEST_SUITE_P(LinksInAndOut, LastLinkTest, testing::Bool(),
	BoolCaseNames("Included", "LeftOut"));

// top holds sub (with x) and then cache, yielded last, whose tag is found
// only once sub and what lies below it are read. Left out, cache gives the
// corner to sub, whose column turns off below it, however the listing is
// written: after a walk of several threads, or on one thread whose writer
// could go along with the walk.
TEST(TextListing, CacheFolderFoundLastGivesTheCornerToTheEntryBefore)
{
	TempDir root;
	MakeDir(root / "top");
	std::vector<std::string> names =
		CreateInOrder(root / "top", {{Kind::kDirectory, "sub"}, {Kind::kDirectory, "cache"}});
	WriteFile(root / "top/" + names[0] + "/x", "x");
	WriteFile(root / "top/" + names[1] + "/CACHEDIR.TAG",
		"Signature: 8a477f597d28d172789f06886806bc55");
	WriteFile(root / "top/" + names[1] + "/y", "y");

	std::vector<Line> lines = {{"top", "top"}, {"\t`--" + names[0], "top/" + names[0]},
		{"\t\t`--x", "top/" + names[0] + "/x"}};
	for (bool sized : {false, true}) {
		ListingOptions options = Options(true, false, sized);
		options.excludeCaches = true;
		for (int32 threads : {1, 3}) {
			UnwatchedMonitor monitor(threads);
			EXPECT_EQ(BuildListing(BEntry(root.Path().c_str()), options, &monitor),
				Expected(root.Path(), lines, sized))
				<< threads << " threads" << (sized ? ", sized" : "");
		}
	}
}

TEST(TextListing, LinksToFilesAndDanglingLinksAreMarkedNotFollowed)
{
	TempDir root;
	MakeDir(root / "d");
	MakeLink("/etc/hostname", root / "d/file-link");
	MakeLink("nowhere", root / "d/dangling");
	MakeLink("..", root / "d/up");

	std::vector<std::string> lines = {"d"};
	for (const std::string& name : ReadDirOrder(root / "d"))
		lines.push_back("\t|--" + name + " (S)");
	lines.back().replace(1, 1, "`");
	EXPECT_EQ(Listing(root.Path(), Options(true, true)), Text(lines));
	EXPECT_EQ(Listing(root.Path(), Options(true, false)), "d\n");
}

// Root runs the tests, and root reads everything: the folder is made
// unreadable and listed by a child that became nobody.
TEST(TextListing, UnreadableFolderKeepsItsLineAndNothingBelow)
{
	TempDir root;
	MakeDir(root / "only");
	MakeDir(root / "only/locked");
	WriteFile(root / "only/locked/secret", "s");
	MakeDir(root / "only/locked/inner");
	chmod((root / "only/locked").c_str(), 0);

	std::string path = root.Path();
	ChildSetup setup;
	setup.asNobody = true;
	ChildResult child = RunInChild(setup, [&] {
		return Listing(path, Options(true, true)) + "|" + Listing(path, Options(true, true, true));
	});
	EntryTimes locked = TimesOf(root / "only/locked");
	chmod((root / "only/locked").c_str(), 0755);
	if (!child.skipReason.empty())
		GTEST_SKIP() << child.skipReason;
	ASSERT_TRUE(child.ran) << child.failure;
	// "\t`--locked" is the longest line: 10 bytes, 15 with data, so the data
	// start at 35.
	std::string sizes = "only" + std::string(31, ' ') + SizeText(TimesOf(root / "only").size)
		+ " \n\t`--locked" + std::string(25, ' ') + SizeText(locked.size) + " \n";
	EXPECT_EQ(child.output, "only\n\t`--locked\n|" + sizes);
}

// A folder that may be read but not searched still gives its names; what
// cannot be looked up inside it shows as unknown.
TEST(TextListing, ReadableButNotSearchableFolderListsItsNames)
{
	TempDir root;
	MakeDir(root / "only");
	MakeDir(root / "only/names");
	WriteFile(root / "only/names/file", "f");
	chmod((root / "only/names").c_str(), 0444);

	std::string path = root.Path();
	ChildSetup setup;
	setup.asNobody = true;
	ChildResult child =
		RunInChild(setup, [&] { return Listing(path, Options(true, false, true, false, true)); });
	chmod((root / "only/names").c_str(), 0755);
	if (!child.skipReason.empty())
		GTEST_SKIP() << child.skipReason;
	ASSERT_TRUE(child.ran) << child.failure;
	std::vector<std::string> lines = SplitLines(child.output);
	ASSERT_EQ(lines.size(), 3u);
	EXPECT_EQ(lines[2].rfind("\t\t`--file", 0), 0u) << lines[2];
	EXPECT_NE(lines[2].find(" ? \t\t\tMT:??? ??? ?? ??:??:?? ????"), std::string::npos) << lines[2];
}

// Names are bytes: multi-byte characters, a line feed, printf and escape
// characters all go through as they are, and every byte counts.
TEST(TextListing, NamesAreWrittenUnchangedAndCountedInBytes)
{
	TempDir root;
	std::vector<std::string> names = {"caf\xC3\xA9",
		"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC.txt", "line\nfeed",
		"100%s%d%n%%", "back\\slash\\n\\t", "tab\there", "-dash"};
	for (const std::string& name : names)
		WriteFile(root / name, "12345");

	std::vector<std::string> order = ReadDirOrder(root.Path());
	EXPECT_EQ(Listing(root.Path(), Options(false, false)), Text(order));
	// The longest is the Japanese name: 19 bytes though 9 characters, so the
	// data start at 19 + 5 + 20.
	std::vector<Line> lines;
	for (const std::string& name : order)
		lines.push_back({name, name});
	std::string sized = Listing(root.Path(), Options(false, false, true));
	EXPECT_EQ(sized, SizedText(root.Path(), lines));
	EXPECT_NE(sized.find("-dash" + std::string(39, ' ') + "5 octets \n"), std::string::npos);
}

TEST(TextListing, LongestNamesAreWrittenWhole)
{
	TempDir root;
	std::string ascii(255, 'n');
	std::string wide;
	for (int i = 0; i < 85; i++)
		wide += "\xE2\x82\xAC"; // the euro sign, three bytes
	WriteFile(root / ascii);
	WriteFile(root / wide);
	std::vector<Line> lines;
	for (const std::string& name : ReadDirOrder(root.Path()))
		lines.push_back({name, name});
	EXPECT_EQ(Listing(root.Path(), Options(true, false)), Text(TextsOf(lines)));
	// 255 bytes each: the data start at 255 + 5 + 20 on both lines.
	EXPECT_EQ(Listing(root.Path(), Options(true, false, true)), SizedText(root.Path(), lines));
	EXPECT_EQ(SplitLines(Listing(root.Path(), Options(true, false, true)))[0].find("0 octets"),
		280u);
}

// "/" lists like any folder: its own entries at depth 0, theirs at depth 1.
// A child in a chroot makes a small tree the root.
TEST(BuildListing, RootFolderListsLikeAnyOther)
{
	TempDir jail;
	BuildTree(jail.Path(), "a/\n  b/\n    c\n");
	ChildSetup setup;
	setup.chrootTo = jail.Path();
	ChildResult child = RunInChild(setup, [] { return Listing("/", Options(true, false)); });
	if (!child.skipReason.empty())
		GTEST_SKIP() << child.skipReason;
	ASSERT_TRUE(child.ran) << child.failure;
	EXPECT_EQ(child.output, "a\n\t`--b\n\t\t`--c\n");
}

TEST(BuildListing, RealRootWithoutSubdirsGivesBareNames)
{
	std::string expected;
	for (const std::string& name : ReadDirOrderWithoutLinks("/"))
		expected += name + "\n";
	EXPECT_EQ(Listing("/", Options(false, false)), expected);
}

// Lists a chain of kDepth folders named "d" with a file "leaf" at the bottom
// in a child whose soft descriptor limit is 256, and tells what went wrong.
constexpr int kDepth = 10000;

std::string ListDeepChainWithFewDescriptors(const std::string& path)
{
	ChildSetup setup;
	setup.fileLimit = 256;
	ChildResult child = RunInChild(setup, [&] {
		std::string text = Listing(path, Options(true, false));
		// Hand back only what went wrong: the whole text is 50 MB.
		std::vector<std::string> lines = SplitLines(text);
		std::string report = "lines=" + std::to_string(lines.size());
		for (size_t depth = 0; depth < lines.size(); depth++) {
			std::string want = depth == 0
				? "d\n"
				: std::string(depth, '\t') + "`--" + (depth == kDepth ? "leaf" : "d") + "\n";
			if (lines[depth] != want) {
				report +=
					" first-bad=" + std::to_string(depth) + " [" + lines[depth].substr(0, 80) + "]";
				break;
			}
		}
		return report;
	});
	return child.ran ? child.output : child.failure + child.skipReason;
}

// Paths far beyond PATH_MAX, with fewer descriptors than levels.
TEST(BuildListing, DeepTreeListsCompletelyWithFewDescriptors)
{
	TempDir root("foldtally-deep");
	BuildDeepChain(root.Path(), kDepth, "d", "leaf");
	EXPECT_EQ(ListDeepChainWithFewDescriptors(root.Path()), "lines=" + std::to_string(kDepth + 1));
}

// The same when the library was already at work before the limit dropped,
// as in a long-lived program: the limit in force is the one that counts.
TEST(BuildListing, DeepTreeListsCompletelyWhenTheLimitDropsAfterUse)
{
	TempDir root("foldtally-deep");
	BuildDeepChain(root.Path(), kDepth, "d", "leaf");
	TempDir small;
	BuildDeepChain(small.Path(), 300, "d", "");
	ASSERT_EQ(SplitLines(Listing(small.Path(), Options(true, false))).size(), 300u);
	EXPECT_EQ(ListDeepChainWithFewDescriptors(root.Path()), "lines=" + std::to_string(kDepth + 1));
}
