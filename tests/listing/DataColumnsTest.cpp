// The data columns: size and time texts, the common data column, links' own
// data, and a tree that changes while it is looked at.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "FixtureTree.h"
#include "ListingCalls.h"
#include "ListingLines.h"
#include "OpenGate.h"

using namespace fixture;

namespace {

constexpr time_t kNotesModified = 1046543400; // 1 March 2003
constexpr time_t kLinkModified = 1044169200; // 2 February 2003

struct Columns {
	bool size;
	bool createtime;
	bool modifiedtime;
};

// A finished line: the tree line, spaces up to the data column, the size
// (or SYMLINK, or nothing), one space, then the chosen times.
std::string DataLine(const std::string& treeLine, int32 column, const std::string& path,
	bool isLink, const Columns& columns)
{
	EntryTimes times = TimesOf(path);
	std::string line = treeLine;
	if (static_cast<int32>(line.size()) < column)
		line.append(static_cast<size_t>(column) - line.size(), ' ');
	if (isLink)
		line += "SYMLINK";
	else if (columns.size)
		line += SizeText(times.size);
	line += " ";
	if (columns.createtime)
		line += "\t\t\tCT:" + Ctime24(times.creation);
	if (columns.modifiedtime)
		line += "\t\t\tMT:" + Ctime24(times.modification);
	return line + "\n";
}

// The folder of the example: notes.txt of 1500 bytes and lnk, a link to it,
// each with a modification time of its own.
struct NotesTree {
	NotesTree()
	{
		WriteFile(root / "notes.txt", std::string(1500, 'n'));
		MakeLink("notes.txt", root / "lnk");
		SetModificationTime(root / "notes.txt", kNotesModified);
		SetModificationTime(root / "lnk", kLinkModified);
	}

	// The finished lines in the order the folder yields the entries.
	std::string Expected(const Columns& columns) const
	{
		std::string text;
		for (const std::string& name : ReadDirOrder(root.Path())) {
			bool isLink = name == "lnk";
			text += DataLine(isLink ? "lnk (S)" : name, 34, root / name, isLink, columns);
		}
		return text;
	}

	TempDir root;
};

} // namespace

TEST(SizeText, DecimalUnitsWithTruncation)
{
	struct Case {
		off_t size;
		const char* text;
	} cases[] = {
		{0, "0 octets"},
		{1, "1 octets"},
		{10, "10 octets"},
		{999, "999 octets"},
		{1000, "1000 octets"},
		{1001, "1 Ko"},
		{1999, "1 Ko"},
		{2000, "2 Ko"},
		{100999, "100 Ko"},
		{999999, "999 Ko"},
		{1000000, "1000 Ko"},
		{1000001, "1 Mo"},
		{1999999, "1 Mo"},
		{5000000000LL, "5000 Mo"},
		{INT64_MAX, "9223372036854 Mo"},
	};
	for (const Case& c : cases) {
		char text[32];
		EXPECT_EQ(std::string(text, PutSizeText(text, c.size)), c.text) << c.size;
		// The tests' own rule, that their expected listings are made with.
		EXPECT_EQ(SizeText(c.size), c.text) << c.size;
	}
}

TEST(TimeText, IsTheCLibrarysTextWithItsLineFeed)
{
	for (time_t when : {time_t(0), time_t(1000000000), kNotesModified, time(nullptr)}) {
		char buffer[64];
		ASSERT_NE(ctime_r(&when, buffer), nullptr);
		EXPECT_EQ(TimeText(when), buffer) << when;
	}
}

TEST(TimeText, TimeTheCLibraryCannotRenderGivesAPlaceholderOfTheSameShape)
{
	int checked = 0;
	for (time_t when : {time_t(INT64_MAX), time_t(INT64_MIN), time_t(INT64_MAX / 2)}) {
		char buffer[64];
		if (ctime_r(&when, buffer) != nullptr)
			continue;
		EXPECT_EQ(TimeText(when), "??? ??? ?? ??:??:?? ????\n") << when;
		checked++;
	}
	EXPECT_GT(checked, 0) << "the C library rendered every time tried";
}

// "notes.txt" is the longest line: 9 bytes, 14 with the four that data add
// and the line feed, so the data start at 34.
TEST(DataColumns, ExampleLinesAreOneHundredAndOneHundredThreeBytes)
{
	NotesTree tree;
	std::string text = Listing(tree.root.Path(), Options(true, true, true, true, true));
	std::string expected = tree.Expected({true, true, true});
	EXPECT_EQ(text, expected);
	for (const std::string& line : SplitLines(text)) {
		bool isLink = line.compare(0, 3, "lnk") == 0;
		EXPECT_EQ(line.size(), isLink ? 103u : 100u) << line;
		EXPECT_EQ(line.substr(34, isLink ? 7 : 4), isLink ? "SYMLINK" : "1 Ko");
	}
}

// Every mix of the three data options; a link shows SYMLINK whenever the
// pass runs, and its own times, not its target's.
TEST(DataColumns, EachMixOfDataOptions)
{
	NotesTree tree;
	for (int mask = 1; mask < 8; mask++) {
		Columns columns {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
		SCOPED_TRACE("size=" + std::to_string(columns.size) + " ct="
			+ std::to_string(columns.createtime) + " mt=" + std::to_string(columns.modifiedtime));
		std::string text = Listing(tree.root.Path(),
			Options(true, true, columns.size, columns.createtime, columns.modifiedtime));
		EXPECT_EQ(text, tree.Expected(columns));
	}
	std::string sizeOnly = Listing(tree.root.Path(), Options(true, true, true));
	EXPECT_NE(sizeOnly.find("notes.txt" + std::string(25, ' ') + "1 Ko \n"), std::string::npos);
	EXPECT_NE(sizeOnly.find("lnk (S)" + std::string(27, ' ') + "SYMLINK \n"), std::string::npos);
	std::string timesOnly = Listing(tree.root.Path(), Options(true, false, false, false, true));
	EXPECT_EQ(timesOnly,
		"notes.txt" + std::string(25, ' ') + " \t\t\tMT:" + Ctime24(kNotesModified) + "\n");
}

TEST(DataColumns, SizesThroughTheListing)
{
	TempDir root;
	std::vector<std::pair<std::string, off_t>> files = {{"empty", 0}, {"k1000", 1000},
		{"k1001", 1001}, {"m1000000", 1000000}, {"m1000001", 1000001}, {"big", 5000000000LL}};
	for (const auto& [name, size] : files)
		MakeSparseFile(root / name, size);
	// Not descended without subdirs, in either pass.
	MakeDir(root / "folder");
	WriteFile(root / "folder/inside", "123");

	// The longest name is 8 bytes: 8 + "////" + line feed = 13, W = 33.
	std::string expected;
	for (const std::string& name : ReadDirOrder(root.Path()))
		expected += DataLine(name, 33, root / name, false, {true, false, false});
	EXPECT_EQ(Listing(root.Path(), Options(false, false, true)), expected);
	EXPECT_NE(expected.find("k1000" + std::string(28, ' ') + "1000 octets \n"), std::string::npos);
	EXPECT_NE(expected.find("m1000001" + std::string(25, ' ') + "1 Mo \n"), std::string::npos);
}

// Tabs count as one byte each: the data start at one byte column on every
// line of a nested tree.
TEST(DataColumns, DataColumnIsOneByteColumnAcrossTheTree)
{
	TempDir root;
	MakeDir(root / "top");
	MakeDir(root / "top/mid");
	MakeDir(root / "top/mid/low");
	// A link to a folder above: SYMLINK, its own times, never descended.
	std::vector<std::string> names = CreateInOrder(root / "top/mid/low",
		{{Kind::kFile, "file.txt"}, {Kind::kLink, "up", "../.."}});
	WriteFile(root / "top/mid/low/" + names[0], "abc");
	SetModificationTime(root / "top/mid/low/" + names[1], 1044169200);
	std::vector<std::pair<std::string, std::string>> lines = {
		{"top", "top"},
		{"\t`--mid", "top/mid"},
		{"\t\t`--low", "top/mid/low"},
		{"\t\t\t|--" + names[0], "top/mid/low/" + names[0]},
		{"\t\t\t`--" + names[1] + " (S)", "top/mid/low/" + names[1]},
	};
	for (bool withLinks : {false, true}) {
		// The longest line counts its markers and line feed; W is 20 more.
		int32 column = 0;
		for (const auto& [line, path] : lines) {
			if (withLinks || line.back() != ')')
				column = std::max(column, static_cast<int32>(line.size()) + 5 + 20);
		}
		std::string expected;
		for (const auto& [line, path] : lines) {
			bool isLink = line.back() == ')';
			if (isLink && !withLinks)
				continue;
			expected += DataLine(line, column, root / path, isLink, {true, true, true});
		}
		EXPECT_EQ(Listing(root.Path(), Options(true, withLinks, true, true, true)), expected);
	}
}

TEST(DataColumns, NamesWithLineFeedsAndMultiByteCharacters)
{
	TempDir root;
	WriteFile(root / "line\nfeed", "1234567");
	WriteFile(root / "\xC3\xA9t\xC3\xA9", "12");
	// "line\nfeed////\n" is the longest "line": 14 bytes, W = 34. The column
	// is counted from the last line feed, inside the name.
	std::string expected;
	for (const std::string& name : ReadDirOrder(root.Path()))
		expected += DataLine(name, name == "line\nfeed" ? 34 + 5 : 34, root / name, false,
			{true, false, false});
	std::string text = Listing(root.Path(), Options(true, false, true));
	EXPECT_EQ(text, expected);
	EXPECT_NE(text.find("line\nfeed" + std::string(30, ' ') + "7 octets \n"), std::string::npos);
	EXPECT_NE(text.find("\xC3\xA9t\xC3\xA9" + std::string(29, ' ') + "2 octets \n"),
		std::string::npos);
}

// The line being built is padded to the data column, counted from the
// start of its line (after the last line feed, for a name holding one), and
// never cut.
TEST(MoveBy, PadsTheLineToTheDataColumnAndNeverCuts)
{
	struct Case {
		const char* text;
		size_t lineStart;
		int32 column;
		const char* result;
	} cases[] = {
		{"abc", 0, 5, "abc  "},
		{"abc", 0, 4, "abc "},
		{"abc", 0, 3, "abc"},
		{"abc", 0, 2, "abc"},
		{"abc", 0, 0, "abc"},
		{"a 1 Ko \nbb", 8, 4, "a 1 Ko \nbb  "},
		{"x 1 Ko \n\tab", 8, 6, "x 1 Ko \n\tab   "},
		{"line\nfeed", 0, 6, "line\nfeed  "},
		{"", 0, 2, "  "},
	};
	for (const Case& c : cases) {
		std::string text = c.text;
		size_t length = text.size();
		text.resize(length + 16, 'x');
		char* end = MoveBy(text.data() + c.lineStart, text.data() + length, c.column);
		text.resize(static_cast<size_t>(end - text.data()));
		EXPECT_EQ(text, c.result) << c.text << " to " << c.column;
	}
}

// The tree changes while the walk reads it, at the moment the walk opens its
// first folder below the top: whatever data the lines get, every line is
// whole, with both time columns at their places, and shows an entry that was
// there before or after.
TEST(DataColumns, TreeChangedWhileLookedAtLeavesLinesWhole)
{
	struct Change {
		const char* name;
		std::function<void(const std::string&)> apply;
	} changes[] = {
		{"entries added",
			[](const std::string& root) {
				BuildTree(root, "new1\nnew2/\n  n1\n  n2\n");
				WriteFile(root + "/d1/new3");
				BuildTree(root + "/d1/d2", "more1\nmore2\n");
			}},
		{"entries removed",
			[](const std::string& root) {
				RemoveTree(root + "/f1");
				RemoveTree(root + "/d1/g1");
				RemoveTree(root + "/d3");
			}},
		{"file replaced by a folder",
			[](const std::string& root) {
				RemoveTree(root + "/f2");
				BuildTree(root, "f2/\n  x\n  y/\n    z\n");
			}},
		{"folder replaced by a file",
			[](const std::string& root) {
				RemoveTree(root + "/d1");
				WriteFile(root + "/d1", "now a file");
			}},
		{"everything removed",
			[](const std::string& root) {
				for (const std::string& name : ReadDirOrder(root))
					RemoveTree(root + "/" + name);
			}},
	};
	const std::vector<std::string> known = {"f1", "f2", "link (S)", "d1", "g1", "g2", "d2", "h1",
		"d3", "k1", "new1", "new2", "n1", "n2", "new3", "more1", "more2", "x", "y", "z"};
	for (const Change& change : changes) {
		SCOPED_TRACE(change.name);
		TempDir root;
		BuildTree(root.Path(),
			"f1 = aaa\nf2\nlink -> d1\nd1/\n  g1\n  g2 = 12345\n  d2/\n    h1\nd3/\n  k1\n");
		std::atomic<bool> changed {false};
		std::string text;
		{
			OpenHook hook([&](const char* name) {
				if (name[0] == 'd' && !changed.exchange(true))
					change.apply(root.Path());
			});
			text = Listing(root.Path(), Options(true, true, true, true, true));
		}
		EXPECT_TRUE(changed);
		for (const std::string& line : SplitLines(text)) {
			SCOPED_TRACE(line);
			size_t ct = line.find("\t\t\tCT:");
			size_t mt = line.find("\t\t\tMT:");
			ASSERT_NE(ct, std::string::npos);
			ASSERT_EQ(mt, ct + 6 + 24);
			EXPECT_EQ(line.size(), mt + 6 + 24 + 1);
			size_t start = line.find("--");
			start = start == std::string::npos ? 0 : start + 2;
			std::string name = line.substr(start, line.find("  ", start) - start);
			EXPECT_NE(std::find(known.begin(), known.end(), name), known.end()) << name;
		}
	}
}
