// The forms at the edges of what their numbers hold: times outside the
// years that 64 bits of nanoseconds hold (1677 to 2262) or before the
// epoch, and sums of sizes past 2^63. The programs are run on small trees,
// and what they write is held against stat, du and ncdu.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "FixtureTree.h"
#include "ProgramRun.h"
#include "ProgramStart.h"

using namespace fixture;

namespace {

ProcessResult List(std::vector<std::string> arguments)
{
	arguments.insert(arguments.begin(), FOLDTALLY_LIST_PROGRAM);
	return RunProcess(arguments);
}

ProcessResult Diff(std::vector<std::string> arguments)
{
	arguments.insert(arguments.begin(), FOLDTALLY_DIFF_PROGRAM);
	return RunProcess(arguments);
}

// The decimal digits of a value of more than 64 bits.
std::string Digits(__int128 value)
{
	if (value == 0)
		return "0";
	bool negative = value < 0;
	unsigned __int128 magnitude =
		negative ? -static_cast<unsigned __int128>(value) : static_cast<unsigned __int128>(value);
	std::string digits;
	while (magnitude > 0) {
		digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
		magnitude /= 10;
	}
	return negative ? "-" + digits : digits;
}

// The value of `key` in a JSON Lines record, as its text ("" for none).
std::string Member(const std::string& line, const std::string& key)
{
	std::string start = "\"" + key + "\":";
	size_t at = line.find(start);
	if (at == std::string::npos)
		return "";
	at += start.size();
	size_t end = line.find_first_of(",}", at);
	return line.substr(at, end - at);
}

// The record of `path` among the lines.
std::string RecordOf(const std::string& lines, const std::string& path)
{
	for (const std::string& line : SplitLines(lines)) {
		if (line.find("\"path\":\"" + path + "\"") != std::string::npos)
			return line;
	}
	return "";
}

struct DatedFile {
	const char* name;
	timespec when;
};

// Past 2262 (ext4 keeps times to 2446), before the epoch, and a fraction
// of a second before it.
const DatedFile kDatedFiles[] = {
	{"future", {10413792000, 250000000}}, // 2300-01-01 00:00:00.25
	{"far", {15032304000, 0}}, // 2446-05-10
	{"old", {-305121600, 500000000}}, // 1960-05-01 12:00:00.5
	{"just-before", {-1, 500000000}}, // 1969-12-31 23:59:59.5
};

} // namespace

// Each time is written as it is: the JSON Lines form's nanoseconds as their
// exact number however long, ncdu's seconds as ncdu's own export writes
// them (and ncdu loads the file); the comparison of each listing with its
// own folder finds no change.
TEST(EdgeValues, TimesOutsideSixtyFourBitsOfNanosecondsAreWrittenAsTheyAre)
{
	TempDir root;
	for (const DatedFile& file : kDatedFiles) {
		std::string path = root / file.name;
		WriteFile(path, "x");
		timespec times[2] = {file.when, file.when};
		ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
		struct stat info {};
		ASSERT_EQ(lstat(path.c_str(), &info), 0);
		if (info.st_mtim.tv_sec != file.when.tv_sec || info.st_mtim.tv_nsec != file.when.tv_nsec)
			GTEST_SKIP() << "the file system of " << root.Path() << " does not keep the time of "
						 << file.name;
	}
	TempDir out;

	ProcessResult jsonl = List({"--format=jsonl", "-o", out / "list.jsonl", root.Path()});
	ASSERT_EQ(jsonl.exitCode, 0) << jsonl.err;
	std::string lines = ReadFile(out / "list.jsonl");
	for (const DatedFile& file : kDatedFiles) {
		SCOPED_TRACE(file.name);
		struct stat info {};
		ASSERT_EQ(lstat((root / file.name).c_str(), &info), 0);
		std::string record = RecordOf(lines, file.name);
		EXPECT_EQ(Member(record, "mtime_ns"),
			Digits(static_cast<__int128>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec));
		EXPECT_EQ(Member(record, "ctime_ns"),
			Digits(static_cast<__int128>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec));
	}

	ProcessResult text = List({"--size", "--modifiedtime", "-o", out / "list.txt", root.Path()});
	ASSERT_EQ(text.exitCode, 0) << text.err;
	for (const char* listing : {"list.jsonl", "list.txt"}) {
		SCOPED_TRACE(listing);
		ProcessResult compared = Diff({out / listing, root.Path()});
		EXPECT_EQ(compared.exitCode, 0) << compared.out << compared.err;
		EXPECT_EQ(compared.out, "no differences\n");
	}
	// A time that moved past 2262 is a change, and the comparison's own
	// JSON Lines says the new time exactly.
	timespec later[2] = {{10413792001, 0}, {10413792001, 0}};
	ASSERT_EQ(utimensat(AT_FDCWD, (root / "future").c_str(), later, 0), 0);
	ProcessResult moved = Diff({"--format=jsonl", out / "list.jsonl", root.Path()});
	EXPECT_EQ(moved.exitCode, 1) << moved.err;
	std::string change = RecordOf(moved.out, "future");
	EXPECT_NE(change.find("\"mtime_ns\":10413792000250000000"), std::string::npos) << moved.out;
	EXPECT_NE(change.find("\"mtime_ns\":10413792001000000000"), std::string::npos) << moved.out;

	if (FindProgram("ncdu").empty())
		GTEST_SKIP() << "ncdu is not installed";
	ProcessResult ours = List({"--format=ncdu", "-o", out / "ours.json", root.Path()});
	ASSERT_EQ(ours.exitCode, 0) << ours.err;
	ProcessResult own = RunProcess({"ncdu", "-0", "-e", "-o", out / "own.json", root.Path()});
	ASSERT_EQ(own.exitCode, 0) << own.err;
	std::string ownText = ReadFile(out / "own.json");
	std::string oursText = ReadFile(out / "ours.json");
	for (const DatedFile& file : kDatedFiles) {
		SCOPED_TRACE(file.name);
		auto mtimeOf = [&](const std::string& form) {
			size_t at = form.find("{\"name\":\"" + std::string(file.name) + "\"");
			return at == std::string::npos ? "" : Member(form.substr(at), "mtime");
		};
		EXPECT_FALSE(mtimeOf(ownText).empty());
		EXPECT_EQ(mtimeOf(oursText), mtimeOf(ownText));
	}
	ProcessResult loaded =
		RunProcess({"ncdu", "-0", "-e", "-f", out / "ours.json", "-o", out / "again.json"});
	EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
}

// Three sparse files of 2^62 bytes: their folder's total, the listing's
// (the page's too) and the comparison's sums pass 2^63 and are written
// whole, as du -sb sums them. Sparse files that large need a file system
// that holds them (tmpfs); the test is skipped where none is at hand.
TEST(EdgeValues, SumsOfSizesPastTwoToTheSixtyThreeDoNotWrap)
{
	std::string base = "/dev/shm";
	char pattern[] = "/dev/shm/foldtally-sums-XXXXXX";
	if (access(base.c_str(), W_OK) != 0 || mkdtemp(pattern) == nullptr)
		GTEST_SKIP() << "no tmpfs at /dev/shm to hold files of 2^62 bytes";
	std::string root = pattern;
	struct Cleanup {
		std::string path;
		~Cleanup() { RemoveTree(path); }
	} cleanup {root};
	MakeDir(root + "/before");
	MakeDir(root + "/after");
	MakeDir(root + "/after/d");
	for (const char* name : {"f1", "f2", "f3"}) {
		std::string path = root + "/after/d/" + name;
		int file = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
		ASSERT_GE(file, 0);
		bool made = ftruncate(file, off_t(1) << 62) == 0;
		close(file);
		if (!made)
			GTEST_SKIP() << "the file system of /dev/shm does not hold a file of 2^62 bytes";
	}
	auto du = [](const std::vector<std::string>& arguments) {
		std::vector<std::string> command = {"du", "-sb"};
		command.insert(command.end(), arguments.begin(), arguments.end());
		ProcessResult result = RunProcess(command);
		EXPECT_EQ(result.exitCode, 0) << result.err;
		std::vector<std::string> lines = SplitLines(result.out);
		return lines.empty() ? "" : lines.back().substr(0, lines.back().find('\t'));
	};
	std::string after = root + "/after";
	std::string total = du({after});
	std::string folderTotal = du({after + "/d"});
	ASSERT_EQ(folderTotal.size(), 20u) << folderTotal; // past 2^63

	ProcessResult jsonl = List({"--du", "--format=jsonl", after});
	ASSERT_EQ(jsonl.exitCode, 0) << jsonl.err;
	EXPECT_EQ(Member(RecordOf(jsonl.out, "d"), "total_size"), folderTotal);
	EXPECT_EQ(Member(SplitLines(jsonl.out).back(), "total_size"), total);

	// The page's totals, beside its data.
	ProcessResult page = List({"--format=html", after});
	ASSERT_EQ(page.exitCode, 0) << page.err;
	EXPECT_NE(page.out.find("\"total_size\":" + total + ","), std::string::npos)
		<< page.out.substr(page.out.rfind("ft-totals"));

	ProcessResult text = List({"--du", after});
	ASSERT_EQ(text.exitCode, 0) << text.err;
	std::string mega = std::to_string(std::stoull(folderTotal) / 1000000) + " Mo";
	EXPECT_NE(text.out.find(mega), std::string::npos) << text.out;
	EXPECT_EQ(text.out.find(" -"), std::string::npos) << text.out;

	// The files' sizes, apart from the folder's own.
	ProcessResult files =
		RunProcess({"du", "-cb", after + "/d/f1", after + "/d/f2", after + "/d/f3"});
	ASSERT_EQ(files.exitCode, 0);
	std::string added = SplitLines(files.out).back();
	added = added.substr(0, added.find('\t'));
	std::string grouped;
	for (size_t i = 0; i < added.size(); i++) {
		if (i > 0 && (added.size() - i) % 3 == 0)
			grouped += ',';
		grouped += added[i];
	}
	ProcessResult grown = Diff({root + "/before", after});
	EXPECT_EQ(grown.exitCode, 1) << grown.err;
	EXPECT_NE(grown.out.find("size +" + grouped + " octets"), std::string::npos) << grown.out;
	ProcessResult shrunk = Diff({"--format=jsonl", after, root + "/before"});
	EXPECT_EQ(shrunk.exitCode, 1) << shrunk.err;
	EXPECT_EQ(Member(SplitLines(shrunk.out).back(), "size_change"), "-" + added) << shrunk.out;
}
