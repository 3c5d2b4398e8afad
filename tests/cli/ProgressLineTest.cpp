// The progress line and the summary of foldtally-list, as text: what they
// say, and how the progress line fits a narrow terminal.

#include <gtest/gtest.h>

#include <string>

#include "FixtureTree.h"
#include "ProgressLine.h"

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

} // namespace
