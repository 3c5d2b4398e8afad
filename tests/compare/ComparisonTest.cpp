// The comparison library on snapshots read from listings written here by
// hand in the JSON Lines form, and from text listings: the readers, the
// matching and the moves, and the forms the changes are written in.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ChangeOutputs.h"
#include "ChangeTree.h"
#include "Comparison.h"
#include "JsonText.h"
#include "SnapshotInput.h"

namespace {

// Every listing made by Listing() carries these excludes, so names matching "*.o" are out of scope
// in all those comparisons. The second glob holds a comma and a brace inside its string, so a
// reader that split the options on punctuation would trip here.
constexpr const char* kHeader =
	"{\"record\":\"header\",\"tool\":\"foldtally-list\",\"version\":\"1.3.0\",\"root\":\"t\","
	"\"resolved\":\"/t\",\"options\":{\"subdirs\":true,\"symlinks\":true,\"sort\":\"none\","
	"\"exclude\":[\"*.o\",\"a,b}\"],\"max_depth\":null},\"start_ns\":1}\n";
// A listing without this last line counts as unfinished and is refused. The folder count stays 0
// even where a test lists folders.
constexpr const char* kSummary = "{\"record\":\"summary\",\"folders\":0,\"status\":0}\n";

// One entry record with the members a comparison reads, and the rest.
std::string Entry(const std::string& pathMember, const char* type, long long size, long long mtime,
	long long inode, const std::string& extra = "")
{
	// The path comes as a whole member, so a test can add path_b64 beside it. The extra text is
	// placed last and must begin with a comma. Tests that pass a second btime_ns there rely on the
	// later value winning over the null written here.
	return "{\"record\":\"entry\"," + pathMember + ",\"type\":\"" + type + "\",\"size\":"
		+ std::to_string(size) + ",\"disk\":4096,\"mtime_ns\":" + std::to_string(mtime)
		+ ",\"ctime_ns\":5,\"btime_ns\":null,\"mode\":33188,"
		+ "\"uid\":0,\"gid\":0,\"nlink\":1,\"dev\":2049,\"ino\":" + std::to_string(inode) + extra
		+ "}\n";
}

// Gives only the path member. A name whose bytes are not valid UTF-8 also needs path_b64, so the
// tests for such names spell both members by hand.
std::string Path(const std::string& path)
{
	std::string member = "\"path\":";
	AppendJsonString(member, path, JsonBytes::kReplaceInvalid);
	return member;
}

std::string Listing(const std::vector<std::string>& entries)
{
	std::string text = kHeader;
	for (const std::string& entry : entries)
		text += entry;
	return text + kSummary;
}

// Takes either form, JSON Lines or text. The check is an EXPECT because an ASSERT cannot be used
// in a function that returns a value: after a failed read the test goes on with whatever the
// snapshot holds. The label is what messages put before a path, as in "side: locked".
Snapshot Read(const std::string& text, const char* label = "side")
{
	Snapshot snapshot;
	snapshot.label = label;
	std::string problem;
	EXPECT_EQ(ReadListingText(text, &snapshot, &problem), B_OK) << problem;
	return snapshot;
}

// Runs the comparison and turns the NUL-ended output into records that are easy to compare: the
// bytes "R", NUL, "a", NUL, "b", NUL become "R\ta\tb". A multiset leaves the order of the records
// open but still catches one that is written twice.
std::multiset<std::string> NameStatus(const Snapshot& before, const Snapshot& after,
	const ComparisonSettings& settings = {})
{
	Comparison comparison(before, after, settings);
	comparison.Run();
	std::string out;
	// The callback reports success without clearing the buffer, so the pieces handed on stay in
	// out for the parsing below.
	WriteNameStatus(comparison, true, out, [](std::string&) { return true; });
	std::multiset<std::string> records;
	size_t start = 0;
	while (start < out.size()) {
		std::string record(1, out[start]);
		start += 2;
		// A move has two paths, the old one first; the other kinds have one. Paths end at a NUL
		// rather than a line feed, since a name may itself hold line feeds.
		for (int paths = record == "R" ? 2 : 1; paths > 0; paths--) {
			size_t end = out.find('\0', start);
			record += "\t" + out.substr(start, end - start);
			start = end + 1;
		}
		records.insert(record);
	}
	return records;
}

TEST(JsonLinesReader, ReadsTheByteRuleEscapesAndPassesOverUnknownMembers)
{
	std::string invalid = "bad\xff";
	std::string base64 = "YmFk/w=="; // "bad\xff"
	Snapshot snapshot = Read(Listing({
		Entry(Path("line\nfeed \"q\" \\ \xc3\xa9"), "file", 1, 2, 3, ",\"later\":{\"x\":[1,2]}"),
		Entry("\"path\":\"bad\xef\xbf\xbd\",\"path_b64\":\"" + base64 + "\"", "link", 4, 5, 6,
			",\"target\":\"t\\u0001\""),
	}));
	// The entries come back in path order, not in the order they were written: "bad" sorts before
	// "line", so the second record is entries[0]. Its path must be the bytes of path_b64, not the
	// replacement character shown in path.
	ASSERT_EQ(snapshot.entries.size(), 2u);
	EXPECT_EQ(snapshot.PathOf(snapshot.entries[0]), invalid);
	EXPECT_EQ(snapshot.PathOf(snapshot.entries[1]), "line\nfeed \"q\" \\ \xc3\xa9");
	EXPECT_EQ(snapshot.TargetOf(snapshot.entries[0]), "t\x01");
	EXPECT_EQ(snapshot.entries[0].type, EntryKind::kLink);
}

TEST(JsonLinesReader, RefusesWhatIsNoFinishedListing)
{
	struct Case {
		const char* name;
		std::string text;
		const char* problem;
	};
	// Each case breaks one rule, and its last member is a part of the message that must name the
	// place or the reason. The binary case gives its length because a plain C string would end at
	// its first NUL. In the case of a path listed twice the inode numbers differ, so it is the
	// path alone that must be unique.
	const std::vector<Case> cases = {
		{"no summary", std::string(kHeader) + Entry(Path("a"), "file", 1, 1, 1), "no summary"},
		{"a cut line", std::string(kHeader) + "{\"record\":\"entry\",\"path\":\"a\"\n", "line 2"},
		{"no path", Listing({"{\"record\":\"entry\",\"type\":\"file\"}\n"}), "line 2"},
		{"an unknown type", Listing({Entry(Path("a"), "cheese", 1, 1, 1)}), "line 2"},
		{"no header", std::string("{\"record\":\"entry\"}\n"), "line 1"},
		{"no listing at all", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "not a listing"},
		{"a summary cut short",
			std::string(kHeader) + Entry(Path("a"), "file", 1, 1, 1)
				+ "{\"record\":\"summary\",\"folders\":0,\"sta",
			"line 3"},
		{"a path twice",
			Listing({Entry(Path("a"), "file", 1, 1, 1), Entry(Path("a"), "file", 1, 1, 2)}),
			"'a' is listed twice"},
		{"an absolute path", Listing({Entry(Path("/a"), "file", 1, 1, 1)}), "line 2"},
		{"an empty name", Listing({Entry(Path("a//b"), "file", 1, 1, 1)}), "line 2"},
		{"a path ending in a slash", Listing({Entry(Path("x/"), "file", 1, 1, 1)}), "line 2"},
		{"a dot", Listing({Entry(Path("."), "dir", 1, 1, 1)}), "line 2"},
		{"a step up", Listing({Entry(Path("d/../f"), "file", 1, 1, 1)}), "line 2"},
		{"a NUL in the bytes",
			Listing({Entry("\"path\":\"x\",\"path_b64\":\"YQBi\"", "file", 1, 1, 1)}), "line 2"},
		{"a negative size", Listing({Entry(Path("a"), "file", -1, 1, 1)}), "line 2"},
		{"ncdu's export", "[1,2,{\"progname\":\"foldtally-list\"},\n[{\"name\":\"/t\"}]]\n",
			"ncdu's export form"},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		Snapshot snapshot;
		std::string problem;
		// Which error code comes back is left open; the text of the problem is what shows that the
		// input was refused for the intended reason.
		EXPECT_NE(ReadListingText(test.text, &snapshot, &problem), B_OK);
		EXPECT_NE(problem.find(test.problem), std::string::npos) << problem;
	}
}

TEST(JsonLinesReader, ReadsAListingAfterAByteOrderMark)
{
	Snapshot snapshot = Read("\xef\xbb\xbf" + Listing({Entry(Path("a"), "file", 1, 1, 1)}));
	ASSERT_EQ(snapshot.entries.size(), 1u);
	EXPECT_EQ(snapshot.PathOf(snapshot.entries[0]), "a");
	EXPECT_TRUE(snapshot.hasIdentity);
}

// A listing of a later major version is read as far as its members are
// known, and said to be.
TEST(JsonLinesReader, SaysWhenTheListingIsOfALaterVersion)
{
	std::string later = Listing({Entry(Path("a"), "file", 1, 1, 1)});
	// Replaces exactly the seven characters of the quoted version in kHeader. The two must be
	// changed together: if the old version were not found, replace() would throw.
	later.replace(later.find("\"1.3.0\""), 7, "\"2.0.0\"");
	Snapshot snapshot = Read(later);
	ASSERT_EQ(snapshot.notes.size(), 1u);
	EXPECT_NE(snapshot.notes[0].find("later version (2.0.0"), std::string::npos)
		<< snapshot.notes[0];
	// The counterpart: the version the reader knows must give no note at all.
	EXPECT_TRUE(Read(Listing({Entry(Path("a"), "file", 1, 1, 1)})).notes.empty());
}

// An entry that its listing could not look at has only its path and type:
// whether it changed is not known, and not taken for "no change".
TEST(Comparison, AnEntryThatCouldNotBeLookedAtIsNotCompared)
{
	Snapshot before = Read(Listing({
		Entry(Path("d"), "dir", 4096, 1, 1),
		"{\"record\":\"entry\",\"path\":\"d/f\",\"type\":\"file\",\"error\":\"Permission "
		"denied\",\"errno\":13}\n",
		Entry(Path("d/g"), "file", 1, 1, 3),
	}));
	Snapshot after = Read(Listing({
		Entry(Path("d"), "dir", 4096, 1, 1),
		Entry(Path("d/f"), "file", 9, 2, 2),
		Entry(Path("d/g"), "file", 1, 1, 3),
	}));
	// The label is read when the uncompared paths are reported, so it is set before the comparison
	// is made. The entry d/g, equal on both sides, shows that the failed d/f does not spoil its
	// neighbours.
	before.label = "old";
	Comparison comparison(before, after, {});
	comparison.Run();
	EXPECT_TRUE(comparison.Changes().empty());
	EXPECT_EQ(comparison.Uncompared(), std::vector<std::string> {"old: d/f"});
}

TEST(Comparison, OrderOfTheRecordsNeverMatters)
{
	// "a-b" is here because '-' sorts before '/' as a byte: plain string order would put it
	// between "a" and "a/x" and so split the folder from its entries. Reversed, the list also
	// gives entries before the folder that holds them.
	std::vector<std::string> entries = {
		Entry(Path("a"), "dir", 4096, 1, 10),
		Entry(Path("a/x"), "file", 3, 1, 11),
		Entry(Path("a-b"), "file", 3, 1, 12),
		Entry(Path("a/y"), "file", 3, 1, 13),
	};
	Snapshot before = Read(Listing(entries));
	std::reverse(entries.begin(), entries.end());
	Snapshot after = Read(Listing(entries));
	EXPECT_TRUE(NameStatus(before, after).empty());
}

TEST(Snapshot, SortsInTheTreesOrderOnManyThreadsAsOnOne)
{
	// Enough entries for several pieces, in an order far from the tree's.
	Snapshot many;
	Snapshot one;
	for (uint32 i = 0; i < 100000; i++) {
		// The multiplication wraps at 32 bits and scatters the numbers: i = 0 gives "d0/f0" and i
		// = 1 gives 56132, so "d6/f56132". The size keeps i, so comparing sizes later shows that
		// the very same entry stands at each place, not merely an equal path.
		uint32 scrambled = (i * 2654435761u) % 100003;
		std::string path = "d" + std::to_string(scrambled % 7) + "/f" + std::to_string(scrambled);
		many.Add(path).size = i;
		one.Add(path).size = i;
	}
	many.SortByPath(5);
	one.SortByPath(1);
	ASSERT_EQ(many.entries.size(), one.entries.size());
	for (size_t i = 0; i < many.entries.size(); i++) {
		ASSERT_EQ(many.PathOf(many.entries[i]), one.PathOf(one.entries[i])) << i;
		ASSERT_EQ(many.entries[i].size, one.entries[i].size) << i;
		if (i > 0) {
			// Asks whether the later entry belongs before the earlier one. This form lets two
			// equal paths stand side by side, which a check for strictly rising paths would not.
			ASSERT_FALSE(
				PathsInTreeOrder(many.PathOf(many.entries[i]), many.PathOf(many.entries[i - 1])));
		}
	}
}

TEST(Snapshot, AListingInTheWalksOrderSortsFolderByFolder)
{
	// Each folder followed by what it holds, its entries in no order.
	const std::vector<std::string> walk = {"b", "b/z", "b/z/deep", "b/a", "a-b", "a", "a/y", "a/x",
		"a/x/1", "a/x/0", "c"};
	Snapshot snapshot;
	// The size holds the entry's place in the walk. After the sort it leads back to the original
	// path, which shows that each entry moved together with its data.
	for (size_t i = 0; i < walk.size(); i++)
		snapshot.Add(walk[i]).size = static_cast<int64>(i);
	snapshot.SortByPath(1);
	std::vector<std::string> sorted;
	for (const SnapshotEntry& entry : snapshot.entries) {
		sorted.emplace_back(snapshot.PathOf(entry));
		EXPECT_EQ(walk[static_cast<size_t>(entry.size)], sorted.back());
	}
	EXPECT_EQ(sorted,
		(std::vector<std::string> {"a", "a/x", "a/x/0", "a/x/1", "a/y", "a-b", "b", "b/a", "b/z",
			"b/z/deep", "c"}));
}

TEST(Comparison, FindsEveryKindOfChange)
{
	Snapshot before = Read(Listing({
		Entry(Path("kept"), "file", 3, 100, 1),
		Entry(Path("gone"), "file", 3, 100, 2),
		Entry(Path("grown"), "file", 3, 100, 3),
		Entry(Path("touched"), "file", 3, 100, 4),
		Entry(Path("old name"), "file", 9, 100, 5),
		Entry(Path("dir"), "dir", 4096, 100, 6),
		Entry(Path("dir/inner"), "file", 1, 100, 7),
		Entry(Path("link"), "link", 1, 100, 8, ",\"target\":\"a\""),
		Entry(Path("becomes dir"), "file", 0, 100, 9),
	}));
	Snapshot after = Read(Listing({
		Entry(Path("kept"), "file", 3, 100, 1),
		Entry(Path("grown"), "file", 30, 100, 3),
		Entry(Path("touched"), "file", 3, 101, 4),
		Entry(Path("new name"), "file", 9, 100, 5),
		// A folder's own size and time follow what it holds.
		Entry(Path("dir"), "dir", 8192, 200, 6),
		Entry(Path("dir/moved in"), "file", 1, 100, 7),
		Entry(Path("link"), "link", 1, 100, 8, ",\"target\":\"b\""),
		Entry(Path("becomes dir"), "dir", 4096, 100, 9),
		Entry(Path("added"), "file", 0, 100, 20),
	}));
	// Moves are found by device and inode: 5 links "old name" to "new name", and 7 does so within
	// a folder. A path present on both sides stays one changed entry even when its type differs,
	// so "becomes dir" is an M and not a D with an A. The folder "dir" is missing here because its
	// new size and time are no change of its own.
	EXPECT_EQ(NameStatus(before, after),
		(std::multiset<std::string> {"D\tgone", "M\tgrown", "M\ttouched", "R\told name\tnew name",
			"R\tdir/inner\tdir/moved in", "M\tlink", "M\tbecomes dir", "A\tadded"}));

	// "touched" differs only in its time, 100 against 101, so it must vanish once times are
	// ignored.
	ComparisonSettings ignoreTimes;
	ignoreTimes.ignoreTimes = true;
	EXPECT_EQ(NameStatus(before, after, ignoreTimes).count("M\ttouched"), 0u);
}

TEST(Comparison, OfAFilesHardLinksOnlyOneThatWentAndCameIsAMove)
{
	Snapshot before = Read(Listing({
		Entry(Path("one"), "file", 3, 1, 7),
		Entry(Path("two"), "file", 3, 1, 7),
	}));
	Snapshot after = Read(Listing({
		Entry(Path("one"), "file", 3, 1, 7),
		Entry(Path("three"), "file", 3, 1, 7),
		Entry(Path("four"), "file", 3, 1, 7),
	}));
	// All the names share inode 7. "one" is on both sides and takes no part in a move. That leaves
	// "two" as removed and "four" and "three" as added; "four" comes first in path order and takes
	// "two", so "three" is left as new.
	EXPECT_EQ(NameStatus(before, after), (std::multiset<std::string> {"R\ttwo\tfour", "A\tthree"}));
}

// Entries of one identity pair in the order of their paths, each added one
// with the first removed one left whose birth time it may share.
TEST(Comparison, EntriesOfOneIdentityPairInTheOrderOfTheirPaths)
{
	auto born = [](const char* birth) { return std::string(",\"btime_ns\":") + birth; };
	Snapshot before = Read(Listing({
		Entry(Path("a1"), "file", 3, 1, 7, born("5")),
		Entry(Path("a2"), "file", 3, 1, 7, born("null")),
		Entry(Path("a3"), "file", 3, 1, 7, born("6")),
	}));
	Snapshot after = Read(Listing({
		Entry(Path("b1"), "file", 3, 1, 7, born("6")),
		Entry(Path("b2"), "file", 3, 1, 7, born("6")),
		Entry(Path("b3"), "file", 3, 1, 7, born("7")),
	}));
	// b1, born at 6, passes over a1, born at 5, and takes a2, whose birth is unknown and so may
	// match. b2 finds a2 taken and pairs with a3, also born at 6. b3, born at 7, cannot be a1, the
	// only one left, so a1 is removed and b3 added.
	EXPECT_EQ(NameStatus(before, after),
		(std::multiset<std::string> {"D\ta1", "R\ta2\tb1", "R\ta3\tb2", "A\tb3"}));

	// A file's many hard links, renamed.
	std::vector<std::string> old;
	std::vector<std::string> now;
	std::multiset<std::string> expected;
	// All 2000 names share one inode and have no birth time, so the order of the paths alone
	// decides the pairs: a-10000 goes with b-10000, and so on up to a-11999 with b-11999.
	for (int i = 0; i < 2000; i++) {
		std::string number = std::to_string(10000 + i);
		old.push_back(Entry(Path("a-" + number), "file", 3, 1, 7));
		now.push_back(Entry(Path("b-" + number), "file", 3, 1, 7));
		expected.insert("R\ta-" + number + "\tb-" + number);
	}
	EXPECT_EQ(NameStatus(Read(Listing(old)), Read(Listing(now))), expected);
}

TEST(Comparison, AnInodeNumberUsedAgainIsNoMove)
{
	auto born = [](long long birth) { return ",\"btime_ns\":" + std::to_string(birth); };
	Snapshot before = Read(Listing({
		Entry(Path("gone"), "file", 3, 1, 7, born(100)),
		Entry(Path("moved"), "file", 3, 1, 8, born(200)),
	}));
	Snapshot after = Read(Listing({
		Entry(Path("new"), "file", 3, 1, 7, born(300)),
		Entry(Path("moved there"), "file", 3, 1, 8, born(200)),
	}));
	// Inode 7 was born at 100 on one side and at 300 on the other, so it is two different files.
	// Inode 8 has the same birth, 200, on both sides and is one file that moved.
	EXPECT_EQ(NameStatus(before, after),
		(std::multiset<std::string> {"D\tgone", "A\tnew", "R\tmoved\tmoved there"}));
}

TEST(Comparison, NothingIsComparedBelowAFolderOneSideCouldNotRead)
{
	Snapshot before = Read(Listing({
		Entry(Path("locked"), "dir", 4096, 1, 1),
		Entry(Path("locked/a"), "file", 1, 1, 2),
		Entry(Path("locked-b"), "file", 1, 1, 3),
	}));
	Snapshot after = Read(Listing({
		Entry(Path("locked"), "dir", 4096, 1, 1, ",\"error\":\"Permission denied\",\"errno\":13"),
	}));
	Comparison comparison(before, after, {});
	comparison.Run();
	// "locked/a" is missing only because its folder could not be read, so it must not count as
	// removed. "locked-b" merely begins with the same letters; it lies beside the folder, not in
	// it, and its removal is reported.
	ASSERT_EQ(comparison.Changes().size(), 1u);
	EXPECT_EQ(comparison.PathOf(comparison.Changes()[0]), "locked-b");
	ASSERT_EQ(comparison.UnreadFolders().size(), 1u);
	EXPECT_EQ(comparison.UnreadFolders()[0], "side: locked");
}

TEST(Comparison, TextListingComparesAtItsOwnPrecision)
{
	// 1001 and 1999 bytes are both "1 Ko"; 2000 is "2 Ko".
	std::string text = "a                       1 Ko \n"
					   "b                       1 Ko \n"
					   "c                       1000 octets \n"
					   "d                       SYMLINK \n";
	Snapshot listing = Read(text, "text");
	Snapshot exact = Read(Listing({
		Entry(Path("a"), "file", 1999, 1, 1),
		Entry(Path("b"), "file", 2000, 1, 2),
		Entry(Path("c"), "file", 1000, 1, 3),
		Entry(Path("d"), "link", 3, 1, 4),
	}));
	// The exact sizes are brought to the text's precision before they are compared: 1999 still
	// reads "1 Ko", so a is unchanged, while 2000 reads "2 Ko", so b differs. Sizes shown in
	// octets, as for c, are compared to the byte.
	EXPECT_EQ(NameStatus(listing, exact), (std::multiset<std::string> {"M\tb"}));
}

TEST(TextListingReader, ReadsTheTreeLinksAndNamesWithLineFeeds)
{
	struct Case {
		const char* name;
		std::string text;
		std::vector<std::string> paths; // sorted, "@" marking a link
	};
	// A line without a tree mark may be a new top entry or the rest of a name with a line feed in
	// it, and the lines around it decide. After "|--two" more entries of a must follow, so where
	// the text shows links "lines" is part of that name. After "`--x" the folder is finished, so
	// "y" is a new entry. With data columns, the missing columns show that a name goes on, and the
	// SYMLINK column, not "(S)", makes a link.
	const std::vector<Case> cases = {
		{"a tree", "a\n\t|--b\n\t|\t`--c\n\t`--d (S)\ne\n", {"a", "a/b", "a/b/c", "@a/d", "e"}},
		// Without links, a folder may end without its last entry drawn (a
		// link left out): "lines" is then an entry after "a".
		{"a line that leaves a folder before its last entry, without links",
			"a\n\t|--two\nlines\n\t`--d\n", {"a", "a/two", "lines", "lines/d"}},
		{"a line feed in a name within a folder, with links",
			"a\n\t|--two\nlines\n\t|--d\n\t`--l (S)\n", {"a", "a/d", "@a/l", "a/two\nlines"}},
		{"a line feed before a folder's end", "a\n\t`--x\ny\n\t`--z\n", {"a", "a/x", "y", "y/z"}},
		{"a line feed with data columns",
			"a\nb                 3 octets \t\t\tMT:Thu Dec 24 19:58:37 2026\n"
			"c                 SYMLINK \t\t\tMT:Thu Dec 24 19:58:37 2026\n",
			{"a\nb", "@c"}},
		{"a name ending in the link mark, with data columns",
			"x (S)             SYMLINK \nx (S)             2 Ko \n", {"@x", "x (S)"}},
		// The second line of "a\n\t|--b" looks like an entry of a; the
		// plain names after it stay names, a then being a folder whose last
		// entry (a link) was left out.
		{"a line feed whose rest looks like an entry", "a\n\t|--b\nc\nd\n", {"a", "a/b", "c", "d"}},
		{"names of one level, as any names", "Shopping list\nmilk\n", {"Shopping list", "milk"}},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		Snapshot snapshot = Read(test.text);
		std::vector<std::string> paths;
		for (const SnapshotEntry& entry : snapshot.entries) {
			// The mark is put on after the sort, so "@a/d" stands where "a/d" belongs.
			paths.push_back(
				(entry.type == EntryKind::kLink ? "@" : "") + std::string(snapshot.PathOf(entry)));
		}
		std::vector<std::string> expected = test.paths;
		EXPECT_EQ(paths, expected);
	}
}

// A file is a text listing only when it reads whole as one.
TEST(TextListingReader, RefusesATextThatIsNoListing)
{
	const std::string time = " \t\t\tMT:Thu Dec 24 19:58:37 2026\n";
	struct Case {
		const char* name;
		std::string text;
		const char* problem;
	};
	// The cases with columns each spoil one thing. In the first, the sizes start after 31 bytes on
	// one line and after 30 on the next. In the second, 34 spaces stand for 30 spaces and "1 Ko",
	// so the times still line up and only the size is missing. The date in time is a real
	// Thursday, so the last case fails by its weekday alone.
	const std::vector<Case> cases = {
		{"a blank line", "notes\n\nmore notes\n", "line 2: a blank line"},
		{"a slash", "# ~/.bashrc\nexport PATH\n", "line 1"},
		{"a line twice", "fi\nfi\n", "'fi' is listed twice"},
		{"a name too long", std::string(256, 'x') + "\n", "line 1"},
		{"a first line below nothing", "\t`--x\n", "line 1"},
		{"an entry below a link", "l (S)\n\t`--x\n", "line 2"},
		{"data columns that do not line up",
			"a" + std::string(30, ' ') + "1 Ko" + time + "b" + std::string(29, ' ') + "1 Ko" + time,
			"line 2"},
		{"a size column on some lines only",
			"a" + std::string(30, ' ') + "1 Ko" + time + "b" + std::string(34, ' ') + time,
			"line 2"},
		{"a depth that jumps, with data columns",
			"a" + std::string(30, ' ') + "1 Ko" + time + "\t|\t`--b" + std::string(24, ' ') + "1 Ko"
				+ time,
			"line 2"},
		{"a day the month has not",
			"a" + std::string(30, ' ') + "1 Ko \t\t\tMT:Thu Feb 30 19:58:37 2026\n", "line 1"},
		{"an hour the day has not",
			"a" + std::string(30, ' ') + "1 Ko \t\t\tMT:Thu Dec 24 25:99:99 2026\n", "line 1"},
		{"a weekday that is not the date's",
			"a" + std::string(30, ' ') + "1 Ko \t\t\tMT:Fri Dec 24 19:58:37 2026\n", "line 1"},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		Snapshot snapshot;
		std::string problem;
		EXPECT_NE(ReadListingText(test.text, &snapshot, &problem), B_OK);
		// Both parts must be there: the verdict that the text is no listing, and the line or path
		// that settled it.
		EXPECT_NE(problem.find("not a listing"), std::string::npos) << problem;
		EXPECT_NE(problem.find(test.problem), std::string::npos) << problem;
	}
	// The placeholder of a time that could not be read is one.
	Snapshot placeholder =
		Read("a" + std::string(30, ' ') + "? \t\t\tMT:??? ??? ?? ??:??:?? ????\n");
	ASSERT_EQ(placeholder.entries.size(), 1u);
	// The line is accepted, but the flag stays unset, so an unknown time is not mistaken for a
	// real one.
	EXPECT_FALSE(placeholder.entries[0].Has(SnapshotEntry::kHasTime));
}

TEST(Comparison, WhatEitherSideWasListedWithoutIsLeftOutOfBoth)
{
	// The header's globs ("*.o") were not listed: the other side's object
	// files are no news.
	Snapshot before = Read(Listing({Entry(Path("main.c"), "file", 1, 1, 1)}));
	Snapshot after = Read(Listing({
		Entry(Path("main.c"), "file", 1, 1, 1),
		Entry(Path("main.o"), "file", 9, 1, 2),
		Entry(Path("build"), "dir", 4096, 1, 3),
		Entry(Path("build/deep.c"), "file", 9, 1, 4),
	}));
	ComparisonSettings settings;
	settings.excludes = {"/build"};
	EXPECT_TRUE(NameStatus(before, after, settings).empty());
	// Without the setting, the folder and the file in it are both new. "main.o" stays out even
	// now, because it is the header's glob and not the setting that covers it.
	EXPECT_EQ(NameStatus(before, after),
		(std::multiset<std::string> {"A\tbuild", "A\tbuild/deep.c"}));
}

TEST(Comparison, NamesATextCannotHoldAreLeftOutAndSaidSo)
{
	// As foldtally-list writes them: without data columns "two\nlines" at
	// the top reads as two names; with them its spaces end "end  " in the
	// padding.
	struct Case {
		const char* name;
		std::string text;
		const char* note;
	};
	// In the second text the sizes start after 30 bytes on each line that has one, a tab counting
	// as one byte, because columns that do not line up would have the text refused. Each case
	// loses one name, but not the same one: first "two\nlines", then "end  ".
	const Case cases[] = {
		{"without data columns", "two\nlines\nd\n\t`--end  \n", "1 name that the text cannot hold"},
		{"with data columns",
			"two\nlines" + std::string(25, ' ') + "0 octets \nd" + std::string(29, ' ')
				+ "4 Ko \n\t`--end  " + std::string(21, ' ') + "0 octets \n",
			"1 name that the text cannot hold"},
	};
	Snapshot exact = Read(Listing({
		Entry(Path("two\nlines"), "file", 0, 1, 1),
		Entry(Path("d"), "dir", 4096, 1, 2),
		Entry(Path("d/end  "), "file", 0, 1, 3),
	}));
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		Snapshot listing = Read(test.text, "text");
		Comparison comparison(listing, exact, {});
		comparison.Run();
		// Neither side of a misread name may show up: not the pieces the text seems to list as
		// removed, nor the real name as added.
		EXPECT_TRUE(comparison.Changes().empty());
		ASSERT_FALSE(comparison.Notes().empty());
		EXPECT_NE(comparison.Notes().back().find(test.note), std::string::npos)
			<< comparison.Notes().back();
	}
}

TEST(TextListingReader, ATextWithoutNestingIsComparedAtTheTopLevelOnly)
{
	Snapshot listing = Read("a\nb\n", "text");
	Snapshot exact = Read(Listing({
		Entry(Path("a"), "dir", 4096, 1, 1),
		Entry(Path("a/deep"), "file", 1, 1, 2),
		Entry(Path("b"), "file", 1, 1, 3),
	}));
	// With no nested line, the text cannot tell whether "a" is a folder or what it holds. So
	// "a/deep" is not new, and "a" has not changed its type.
	EXPECT_TRUE(NameStatus(listing, exact).empty());
}

// What a text's scope leaves out of the comparison is said, not passed for
// "no differences" in silence.
TEST(Comparison, SaysWhatASidesScopeLeftOut)
{
	Snapshot listing = Read("a\nb\n", "text");
	Snapshot exact = Read(Listing({
		Entry(Path("a"), "dir", 4096, 1, 1),
		Entry(Path("a/deep"), "file", 1, 1, 2),
		Entry(Path("a/deeper"), "file", 1, 1, 3),
		Entry(Path("b"), "file", 1, 1, 4),
		Entry(Path("l"), "link", 1, 1, 5, ",\"target\":\"b\""),
	}));
	Comparison comparison(listing, exact, {});
	comparison.Run();
	EXPECT_TRUE(comparison.Changes().empty());
	// The notes are joined so that the checks do not depend on their order or number. The two
	// entries counted are "a/deep" and "a/deeper"; the link is "l".
	std::string notes;
	for (const std::string& note : comparison.Notes())
		notes += note + "\n";
	EXPECT_NE(notes.find("text: lists the top level only (no line of it is nested): 2 entries "
						 "below left out of the comparison"),
		std::string::npos)
		<< notes;
	EXPECT_NE(notes.find("text: lists no links: 1 link left out of the comparison"),
		std::string::npos)
		<< notes;
}

// The data start 25 bytes after the longest line's tree part: when they
// start further, that name ended in spaces, which the text cannot hold, and
// a note says so even where no other side tells which name it was.
TEST(TextListingReader, SaysWhenTheLongestNameEndedInSpaces)
{
	std::string time = " \t\t\tMT:Thu Dec 24 19:58:37 2026\n";
	// The longest name has 10 bytes, so the data are due after 35; "a" with 34 spaces reaches the
	// same column.
	Snapshot exact = Read("longername" + std::string(25, ' ') + "0 octets" + time + "a"
		+ std::string(34, ' ') + "0 octets" + time);
	EXPECT_TRUE(exact.notes.empty());
	// Both lines now start their data after 36 bytes, one further than the 10 visible bytes of the
	// longest name call for.
	Snapshot spaces = Read("longername" + std::string(26, ' ') + "0 octets" + time + "a"
		+ std::string(35, ' ') + "0 octets" + time);
	ASSERT_EQ(spaces.notes.size(), 1u);
	EXPECT_NE(spaces.notes[0].find("ends in spaces"), std::string::npos);
}

// A text shows an empty folder as it shows a file: one that holds entries
// now is no folder turned from a file, and one that held some and is empty
// now no file turned from a folder.
TEST(Comparison, AnEmptyFolderOfATextIsNoFile)
{
	std::string time = " \t\t\tMT:Thu Dec 24 19:58:37 2026\n";
	Snapshot text = Read("e" + std::string(30, ' ') + "4 Ko" + time + "f" + std::string(30, ' ')
		+ "4 Ko" + time + "\t`--x" + std::string(26, ' ') + "1 Ko" + time);
	Snapshot exact = Read(Listing({
		Entry(Path("e"), "dir", 4096, 1, 1),
		Entry(Path("e/new"), "file", 1, 1, 2),
		Entry(Path("f"), "dir", 4096, 1, 3),
	}));
	// In the text "e" looks like a file and "f" is a folder, as it has a nested line. Only the
	// entries inside them are reported: an M for "e" or "f" would claim a change of type that the
	// text cannot prove. The second check swaps the sides, since the rule must hold both ways.
	EXPECT_EQ(NameStatus(text, exact), (std::multiset<std::string> {"A\te/new", "D\tf/x"}));
	EXPECT_EQ(NameStatus(exact, text), (std::multiset<std::string> {"D\te/new", "A\tf/x"}));
}

TEST(ChangeRecords, EachChangeIsOneJsonLineThenASummary)
{
	Snapshot before = Read(Listing({Entry(Path("a"), "file", 3, 1, 1)}));
	Snapshot after =
		Read(Listing({Entry("\"path\":\"b\xef\xbf\xbd\",\"path_b64\":\"Yv8=\"", "file", 5, 1, 1)}));
	Comparison comparison(before, after, {});
	comparison.Run();
	std::string out;
	WriteChangeRecords(comparison, out, [](std::string&) { return true; });
	// Compared byte for byte, so the order of the members is part of the form. The shared inode
	// makes this a move, and the new size is listed within it: the summary counts it under moved
	// only, with changed at 0 and a size change of 5 - 3 = 2.
	EXPECT_EQ(out,
		"{\"record\":\"change\",\"change\":\"moved\",\"path\":\"b\xef\xbf\xbd\","
		"\"path_b64\":\"Yv8=\",\"old_path\":\"a\",\"changed\":[\"size\"],"
		"\"old\":{\"type\":\"file\",\"size\":3,\"mtime_ns\":1},"
		"\"new\":{\"type\":\"file\",\"size\":5,\"mtime_ns\":1}}\n"
		"{\"record\":\"summary\",\"added\":0,\"removed\":0,\"changed\":0,\"moved\":1,"
		"\"size_change\":2}\n");
}

// Each output hands its bytes on a piece at a time, and stops at the first
// piece that cannot be handed on: nothing more is made, and the writer says
// so. When every piece goes, all of them are handed on.
TEST(ChangeOutputs, StopAtTheFirstFailedFlush)
{
	// Each name is over 120 bytes long, so every output comes to more than 3.6 million bytes,
	// enough to need more than one flush.
	std::vector<std::string> entries;
	for (int i = 0; i < 30000; i++)
		entries.push_back(Entry(Path("added-" + std::string(120, 'x') + std::to_string(i)), "file",
			1, 1, 10 + i));
	Snapshot before = Read(Listing({}));
	Snapshot after = Read(Listing(entries));
	Comparison comparison(before, after, {});
	comparison.Run();
	using Writer = std::function<bool(std::string&, const OutputFlush&)>;
	const std::pair<const char*, Writer> writers[] = {
		{"name status",
			[&](std::string& out, const OutputFlush& flush) {
				return WriteNameStatus(comparison, false, out, flush);
			}},
		{"records",
			[&](std::string& out, const OutputFlush& flush) {
				return WriteChangeRecords(comparison, out, flush);
			}},
		{"tree",
			[&](std::string& out, const OutputFlush& flush) {
				return WriteChangeTree(comparison, {}, out, flush);
			}},
	};
	for (const auto& [name, write] : writers) {
		SCOPED_TRACE(name);
		int calls = 0;
		std::string out;
		// Clears the buffer and still reports failure, so the writer must go by the returned value
		// and not by whether the buffer was emptied.
		EXPECT_FALSE(write(out, [&](std::string& pending) {
			calls++;
			pending.clear();
			return false;
		}));
		EXPECT_EQ(calls, 1);
		std::string all;
		calls = 0;
		out.clear();
		EXPECT_TRUE(write(out, [&](std::string& pending) {
			calls++;
			all += pending;
			pending.clear();
			return true;
		}));
		// A writer may leave its last piece in out without a flush, so the remainder is added
		// before the total is checked.
		all += out;
		EXPECT_GT(calls, 1);
		// The names alone take more than this, so a piece lost on the way would show as a total
		// that is too small.
		EXPECT_GT(all.size(), 30000u * 120);
	}
}

} // namespace
