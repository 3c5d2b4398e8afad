// The tree pass: line shapes, connectors, the columns turned off below a
// last entry, links, unreadable folders, odd names and the width counter.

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

// Joins lines, each given without its line feed; with markers when asked.
std::string Text(const std::vector<std::string>& lines, bool markData = false)
{
	std::string text;
	for (const std::string& line : lines)
		text += line + (markData ? "////\n" : "\n");
	return text;
}

int32 LongestLine(const std::vector<std::string>& lines, bool markData)
{
	size_t longest = 0;
	for (const std::string& line : lines)
		longest = std::max(longest, line.size() + (markData ? 5 : 1));
	return static_cast<int32>(longest);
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

class ExampleTreeTest : public testing::TestWithParam<bool> {};

TEST_P(ExampleTreeTest, SevenLinesWithBarsAndConnectors)
{
	bool markData = GetParam();
	ExampleTree tree(false);
	std::vector<std::string> lines = {
		tree.top[0],
		tree.top[1],
		"\t|--" + tree.inSrc[0],
		"\t|--" + tree.util,
		"\t|\t`--x.h",
		"\t`--" + tree.inSrc[2],
		tree.top[2],
	};
	int32 maxWidth = 0;
	EXPECT_EQ(TreePass(tree.root.Path(), maxWidth, true, false, markData), Text(lines, markData));
	EXPECT_EQ(maxWidth, LongestLine(lines, markData));
}

TEST_P(ExampleTreeTest, LastSubdirectoryTurnsItsColumnOff)
{
	bool markData = GetParam();
	ExampleTree tree(true);
	std::vector<std::string> lines = {
		tree.top[0],
		tree.top[1],
		"\t|--" + tree.inSrc[0],
		"\t|--" + tree.inSrc[1],
		"\t`--" + tree.util,
		"\t\t`--x.h",
		tree.top[2],
	};
	int32 maxWidth = 0;
	EXPECT_EQ(TreePass(tree.root.Path(), maxWidth, true, false, markData), Text(lines, markData));
	EXPECT_EQ(maxWidth, LongestLine(lines, markData));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutMarkers, ExampleTreeTest, testing::Bool(),
	[](const testing::TestParamInfo<bool>& info) {
		return info.param ? std::string("Marked") : std::string("Plain");
	});

// Columns on and off mixed on one line, and a column turned off in one
// subtree that must not reach a later sibling's subtree.
TEST(ListFiles, EachSubtreeKeepsItsOwnColumns)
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
	int32 maxWidth = 0;
	EXPECT_EQ(TreePass(root.Path(), maxWidth, true, false, false), Text(lines));
	EXPECT_EQ(maxWidth, LongestLine(lines, false));
}

TEST(ListFiles, InALargeFolderOnlyTheLastEntryGetsTheCorner)
{
	TempDir root;
	MakeDir(root / "many");
	for (int i = 0; i < 3000; i++)
		WriteFile(root / "many/entry-with-a-longish-name-" + std::to_string(i));
	std::vector<std::string> lines = {"many"};
	for (const std::string& name : ReadDirOrder(root / "many"))
		lines.push_back("\t|--" + name);
	lines.back().replace(1, 1, "`");
	int32 maxWidth = 0;
	EXPECT_EQ(TreePass(root.Path(), maxWidth, true, false, false), Text(lines));
}

TEST(ListFiles, WithoutRecursionOnlyTopNamesAppear)
{
	ExampleTree tree(false);
	int32 maxWidth = 0;
	EXPECT_EQ(TreePass(tree.root.Path(), maxWidth, false, false, false),
		Text({tree.top[0], tree.top[1], tree.top[2]}));
	EXPECT_EQ(maxWidth, LongestLine({tree.top[0], tree.top[1], tree.top[2]}, false));
}

TEST(ListFiles, WidthCounterIsSharedAndOnlyGrows)
{
	ExampleTree tree(false);
	int32 maxWidth = 500;
	TreePass(tree.root.Path(), maxWidth, true, false, true);
	EXPECT_EQ(maxWidth, 500);
}

TEST(BuildListing, PlainTreeHasNoMarkersAndFollowsSubdirsOption)
{
	ExampleTree tree(true);
	std::string deep = Listing(tree.root.Path(), Options(true, false));
	EXPECT_EQ(deep,
		Text({tree.top[0], tree.top[1], "\t|--" + tree.inSrc[0], "\t|--" + tree.inSrc[1],
			"\t`--" + tree.util, "\t\t`--x.h", tree.top[2]}));
	EXPECT_EQ(Listing(tree.root.Path(), Options(false, false)),
		Text({tree.top[0], tree.top[1], tree.top[2]}));
}

TEST(ListFiles, EmptyOrMissingFolderGivesNothing)
{
	TempDir root;
	MakeDir(root / "empty");
	int32 maxWidth = 0;
	EXPECT_EQ(TreePass(root / "empty", maxWidth, true, true, true), "");
	EXPECT_EQ(TreePass(root / "missing", maxWidth, true, true, true), "");
	EXPECT_EQ(maxWidth, 0);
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

	std::vector<std::string> lines = {"top", "\t|--" + names[0], "\t|\t`--x"};
	if (includeSymlinks)
		lines.push_back("\t`--" + names[1] + " (S)");
	int32 maxWidth = 0;
	EXPECT_EQ(TreePass(root.Path(), maxWidth, true, includeSymlinks, false), Text(lines));
	EXPECT_EQ(maxWidth, LongestLine(lines, false));
}

INSTANTIATE_TEST_SUITE_P(LinksInAndOut, LastLinkTest, testing::Bool(),
	[](const testing::TestParamInfo<bool>& info) {
		return info.param ? std::string("Included") : std::string("LeftOut");
	});

TEST(ListFiles, LinksToFilesAndDanglingLinksAreMarkedNotFollowed)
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
	int32 maxWidth = 0;
	EXPECT_EQ(TreePass(root.Path(), maxWidth, true, true, false), Text(lines));
	maxWidth = 0;
	EXPECT_EQ(TreePass(root.Path(), maxWidth, true, false, false), "d\n");
}

// Root runs the tests, and root reads everything: the folder is made
// unreadable and listed by a child that became nobody.
TEST(ListFiles, UnreadableFolderKeepsItsLineAndNothingBelow)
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
		int32 maxWidth = 0;
		std::string text = TreePass(path, maxWidth, true, true, true);
		return text + "|" + std::to_string(maxWidth) + "|"
			+ Listing(path, Options(true, true, true));
	});
	EntryTimes locked = TimesOf(root / "only/locked");
	chmod((root / "only/locked").c_str(), 0755);
	if (!child.skipReason.empty())
		GTEST_SKIP() << child.skipReason;
	ASSERT_TRUE(child.ran) << child.failure;
	// The data pass fills both lines and finds no marker below the folder.
	std::string sizes = "only" + std::string(31, ' ') + SizeText(TimesOf(root / "only").size)
		+ " \n\t`--locked" + std::string(25, ' ') + SizeText(locked.size) + " \n";
	EXPECT_EQ(child.output, "only////\n\t`--locked////\n|15|" + sizes);
}

// A folder that may be read but not searched still gives its names; what
// cannot be looked up inside it shows as unknown.
TEST(ListFiles, ReadableButNotSearchableFolderListsItsNames)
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
TEST(ListFiles, NamesAreWrittenUnchangedAndCountedInBytes)
{
	TempDir root;
	std::vector<std::string> names = {"caf\xC3\xA9",
		"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC.txt", "line\nfeed",
		"100%s%d%n%%", "back\\slash\\n\\t", "tab\there", "-dash"};
	for (const std::string& name : names)
		WriteFile(root / name, "12345");

	std::vector<std::string> order = ReadDirOrder(root.Path());
	for (bool markData : {false, true}) {
		int32 maxWidth = 0;
		EXPECT_EQ(TreePass(root.Path(), maxWidth, false, false, markData), Text(order, markData));
		// The longest is the Japanese name: 19 bytes though 9 characters.
		EXPECT_EQ(maxWidth, 19 + (markData ? 5 : 1));
	}
}

TEST(ListFiles, LongestNamesAreWrittenWhole)
{
	TempDir root;
	std::string ascii(255, 'n');
	std::string wide;
	for (int i = 0; i < 85; i++)
		wide += "\xE2\x82\xAC"; // the euro sign, three bytes
	WriteFile(root / ascii);
	WriteFile(root / wide);
	int32 maxWidth = 0;
	EXPECT_EQ(TreePass(root.Path(), maxWidth, true, false, true),
		Text(ReadDirOrder(root.Path()), true));
	EXPECT_EQ(maxWidth, 255 + 5);
}

TEST(LevelOf, CountsSlashesAfterTheRoot)
{
	struct Case {
		const char* path;
		int32 rootLength;
		int32 depth;
	} cases[] = {
		{"/tmp/x/a", 6, 0},
		{"/tmp/x/a/b", 6, 1},
		{"/tmp/x/a/b/c", 6, 2},
		{"/bin", 0, 0},
		{"/usr/lib", 0, 1},
		{"/usr/lib/x/y", 0, 3},
		{"/usr/lib", 1, 0},
		{"/a b/c%d/\xC3\xA9/e", 8, 1},
	};
	for (const Case& c : cases)
		EXPECT_EQ(LevelOf(c.path, c.rootLength), c.depth) << c.path << " from " << c.rootLength;
}

// The levels record turns columns off for the whole text: its first
// "number_of_levels_off" values only, on top of the columns that a last
// entry turns off below it.
TEST(ListFiles, LevelsRecordTurnsOffItsFirstCountColumns)
{
	TempDir root;
	// Five folders down, none of them the last entry of its folder, so that
	// every column has its bar unless the record turns it off.
	std::string folder = root.Path();
	for (int level = 0; level < 5; level++) {
		std::vector<std::string> names =
			CreateInOrder(folder, {{Kind::kDirectory, "d"}, {Kind::kFile, "f"}});
		folder += "/" + names[0];
	}
	WriteFile(folder + "/x");

	BMessage levels;
	levels.AddInt32("number_of_levels_off", 2);
	for (int32 column : {0, 3, 1})
		levels.AddInt32("levels_off", column);
	BEntry entry(root.Path().c_str());
	BDirectory directory(&entry);
	int32 maxWidth = 0;
	std::string text =
		ListFiles(directory, maxWidth, true, false, RootLengthOf(root.Path()), levels, false);
	std::vector<std::string> lines = SplitLines(text);
	auto x = std::find_if(lines.begin(), lines.end(),
		[](const std::string& line) { return line.find("--x\n") != std::string::npos; });
	ASSERT_NE(x, lines.end()) << text;
	// x lies at depth 5: columns 0 to 3 above it, 0 and 3 off, 1 and 2 on.
	EXPECT_EQ(*x, "\t\t|\t|\t\t`--x\n");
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
