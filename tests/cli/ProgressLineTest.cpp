// The progress line and the summary of foldtally-list, as text: what they
// say, and how the progress line fits a narrow terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "FixtureTree.h"
#include "ListingHistory.h"
#include "ProgressLine.h"
#include "ScopedVariable.h"

namespace {

struct SummaryCase {
	ListingCounts counts;
	const char* expected;
};

TEST(Summary, CountsAreGroupedAndTheirNounsAgree)
{
	const SummaryCase cases[] = {
		{{.folders = 4, .files = 5, .links = 2}, "4 folders, 5 files, 2 links, 0 skipped"},
		{{.folders = 1, .files = 1, .links = 1, .skipped = 1},
			"1 folder, 1 file, 1 link, 1 skipped"},
		{{}, "0 folders, 0 files, 0 links, 0 skipped"},
		{{.folders = 1234567, .files = 1000, .links = 999, .skipped = 12345},
			"1,234,567 folders, 1,000 files, 999 links, 12,345 skipped"},
	};
	for (const SummaryCase& test : cases)
		EXPECT_EQ(SummaryText(test.counts), test.expected);
}

TEST(Summary, LinksNotListedAreNotCountedAsNone)
{
	EXPECT_EQ(SummaryText({.folders = 2, .files = 3}, false),
		"2 folders, 3 files, links not listed, 0 skipped");
}

TEST(ProgressLine, SaysTheCountsThenWhatIsBeingDone)
{
	ListingProgress progress;
	progress.entries = 1;
	progress.folders = 1;
	EXPECT_EQ(ProgressLineText(progress, 80), "1 entry in 1 folder");
	progress.entries = 123456;
	progress.folders = 1000;
	progress.folder = "/home/user/src";
	EXPECT_EQ(ProgressLineText(progress, 80), "123,456 entries in 1,000 folders  '/home/user/src'");
	progress.writing = true;
	EXPECT_EQ(ProgressLineText(progress, 80),
		"123,456 entries in 1,000 folders, writing the listing");
}

struct NarrowCase {
	const char* what;
	std::string folder;
	const char* quotedEnd; // what the shortened folder ends with
};

// In a narrow terminal the folder's end is kept, after "…", inside whole
// quotes, and the line stays short of the last column, so that it never
// wraps.
TEST(ProgressLine, AShortenedFolderKeepsItsQuotesAndItsEnd)
{
	const NarrowCase cases[] = {
		{"plain", "/home/user/projects/foldtally/build/release/tests/listing", "/listing'"},
		{"UTF-8", "/home/user/photos/\xc3\xa9t\xc3\xa9/2003/vacances \xc3\xa0 la mer", "la mer'"},
		{"a single quote", "/home/user/projects/and deeper still/it's", "/it's\""},
		{"a control character", "/home/user/projects/a long folder/odd\nname", "'$'\\n''name'"},
	};
	ListingProgress progress;
	progress.entries = 123456;
	progress.folders = 1000;
	const std::string counts = "123,456 entries in 1,000 folders  ";
	for (const NarrowCase& test : cases) {
		SCOPED_TRACE(test.what);
		for (int32 columns : {50, 60, 70}) {
			progress.folder = test.folder;
			std::string line = ProgressLineText(progress, columns);
			SCOPED_TRACE(line);
			EXPECT_LT(fixture::CharacterCount(line), static_cast<size_t>(columns));
			ASSERT_EQ(line.rfind(counts, 0), 0u);
			std::string folder = line.substr(counts.size());
			EXPECT_TRUE(
				folder.rfind("'\xe2\x80\xa6", 0) == 0 || folder.rfind("\"\xe2\x80\xa6", 0) == 0)
				<< "the opening quote is lost";
			std::string end = test.quotedEnd;
			ASSERT_GE(folder.size(), end.size());
			EXPECT_EQ(folder.substr(folder.size() - end.size()), end);
		}
	}
	// Too narrow for any of the folder: the counts alone.
	progress.folder = "/home/user";
	EXPECT_EQ(ProgressLineText(progress, 36), "123,456 entries in 1,000 folders");
}

// A folder listed before: the line says of about how many entries, how
// far along (never 100 % before the end), and, once a second has gone, the
// time left at the rate so far. Past the count (the tree grew) it says what
// it says without one.
TEST(ProgressLine, AFolderListedBeforeShowsHowFarAndTheTimeLeft)
{
	constexpr int64 kSecond = 1000000;
	struct Case {
		int64 done;
		int64 expected;
		int64 elapsed;
		const char* line;
	};
	const Case cases[] = {
		{623667, 880000, 10 * kSecond,
			"623,667 of about 880,000 entries (70%) in 5,000 folders, 5 s left  '/data'"},
		{623667, 880000, kSecond / 2,
			"623,667 of about 880,000 entries (70%) in 5,000 folders  '/data'"},
		{880000, 880000, 20 * kSecond,
			"880,000 of about 880,000 entries (99%) in 5,000 folders, 0 s left  '/data'"},
		{1000, 880000, 3 * kSecond,
			"1,000 of about 880,000 entries (0%) in 5,000 folders, 44 min left  '/data'"},
		{10, 880000, 2 * kSecond,
			"10 of about 880,000 entries (0%) in 5,000 folders, 48 h 54 min left  '/data'"},
		{900000, 880000, 10 * kSecond, "900,000 entries in 5,000 folders  '/data'"},
		{623667, 0, 10 * kSecond, "623,667 entries in 5,000 folders  '/data'"},
	};
	for (const Case& test : cases) {
		ListingProgress progress;
		progress.entries = test.done;
		progress.folders = 5000;
		progress.folder = "/data";
		EXPECT_EQ(ProgressLineText(progress, 120,
					  EstimateProgress(test.done, test.expected, test.elapsed)),
			test.line);
	}
	EXPECT_EQ(TimeLeftText(59), "59 s left");
	EXPECT_EQ(TimeLeftText(60), "1 min left");
	EXPECT_EQ(TimeLeftText(61), "2 min left");
	EXPECT_EQ(TimeLeftText(3600), "1 h 0 min left");
}

// Writing, the line says the bytes written of those to write, reckoned
// from the entries written so far.
TEST(ProgressLine, WritingSaysTheBytesWrittenOfTheBytesToWrite)
{
	ListingProgress progress;
	progress.entries = 1000;
	progress.folders = 10;
	progress.writing = true;
	EXPECT_EQ(ProgressLineText(progress, 120), "1,000 entries in 10 folders, writing the listing");
	progress.bytesWritten = 25000;
	progress.entriesWritten = 250;
	progress.entriesToWrite = 1000;
	EXPECT_EQ(ProgressLineText(progress, 120),
		"1,000 entries in 10 folders, writing the listing: 25,000 of about 100,000 bytes");
	// In a narrow terminal it is cut between words short of the last
	// column, never wrapped.
	EXPECT_EQ(ProgressLineText(progress, 50), "1,000 entries in 10 folders, writing the listing");
	EXPECT_EQ(ProgressLineText(progress, 30), "1,000 entries in 10 folders");
	progress.writing = false;
	progress.entries = 250;
	EXPECT_EQ(ProgressLineText(progress, 30, EstimateProgress(250, 1000, 0)),
		"250 of about 1,000 entries");
}

// Wide characters take two columns each: the line keeps short of the
// terminal's last column by screen columns, not by characters.
TEST(ProgressLine, WideCharactersCountTwoColumns)
{
	std::string wide;
	for (int i = 0; i < 60; i++)
		wide += "\xe6\x97\xa5"; // 日
	ListingProgress progress;
	progress.entries = 5;
	progress.folders = 1;
	progress.folder = "/photos/" + wide + "/end";
	std::string line = ProgressLineText(progress, 100);
	EXPECT_EQ(line.rfind("5 entries in 1 folder  '\xe2\x80\xa6", 0), 0u) << line;
	EXPECT_EQ(line.substr(line.size() - 5), "/end'");
	// 25 columns for the counts and "'…", 5 for "/end'": the wide
	// characters fill what is left of 99, two columns each.
	size_t wideCount =
		(line.size() - std::string("5 entries in 1 folder  '\xe2\x80\xa6/end'").size()) / 3;
	size_t columns = 25 + 5 + 2 * wideCount;
	EXPECT_LE(columns, 99u) << line;
	EXPECT_GE(columns, 98u) << line;
}

// The counts kept for the progress: one line per folder and scope, read
// back for the same folder and options that read as much of it, whatever
// characters its path holds; other options, or lines that make no sense,
// are not taken for it.
TEST(ListingHistory, KeepsOneCountPerFolderAndScope)
{
	fixture::TempDir cache;
	fixture::ScopedVariable home("XDG_CACHE_HOME", cache.Path());
	EXPECT_EQ(ListingHistoryPath(), cache / "foldtally/entry-counts");
	ListingOptions options;
	const std::string odd = "/data/with\nline feed\tand tab\\";
	EarlierListing found;
	EXPECT_FALSE(FindEarlierListing(odd, options, &found));
	RememberListing(odd, options, {1234, 5000, 1700000000});
	RememberListing("/data", options, {10, 1, 1700000001});
	ASSERT_TRUE(FindEarlierListing(odd, options, &found));
	EXPECT_EQ(found.entries, 1234);
	EXPECT_EQ(found.milliseconds, 5000);
	EXPECT_EQ(found.listedAt, 1700000000);
	// A listing with less of the folder, or more, is another count.
	ListingOptions shallower = options;
	shallower.maxDepth = 2;
	EXPECT_FALSE(FindEarlierListing(odd, shallower, &found));
	ListingOptions fewer = options;
	fewer.excludes = {"*.o"};
	EXPECT_FALSE(FindEarlierListing(odd, fewer, &found));
	// The data columns change nothing of what is read.
	ListingOptions withSizes = options;
	withSizes.size = true;
	EXPECT_TRUE(FindEarlierListing(odd, withSizes, &found));
	// A newer count takes the older one's place.
	RememberListing(odd, options, {2000, 6000, 1700000100});
	ASSERT_TRUE(FindEarlierListing(odd, options, &found));
	EXPECT_EQ(found.entries, 2000);
	std::string text = fixture::ReadFile(ListingHistoryPath());
	EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
	// Nothing else is left in the folder (the new file took the name).
	EXPECT_EQ(fixture::ReadDirOrder(cache / "foldtally").size(), 1u);

	// Lines that make no sense are passed over, the others still count.
	fixture::WriteFile(ListingHistoryPath(),
		text + "12\tx\t1\t0123456789abcdef\t/bad\n" + "-5\t1\t1\t0123456789abcdef\t/neg\n"
			+ "7\t1\t1\t0123456789abcdef\trelative\n");
	EXPECT_TRUE(FindEarlierListing("/data", options, &found));
	EXPECT_EQ(found.entries, 10);
	// A file that is not ours at all is taken for none, and replaced.
	fixture::WriteFile(ListingHistoryPath(),
		std::string("\x7f"
					"ELF\x02\x01",
			6)
			+ "\n\n");
	EXPECT_FALSE(FindEarlierListing("/data", options, &found));
	RememberListing("/data", options, {11, 1, 1700000002});
	EXPECT_TRUE(FindEarlierListing("/data", options, &found));
}

} // namespace
