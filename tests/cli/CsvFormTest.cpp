// The CSV form, run as a program: read back by Python's csv module and held
// against a model of the tree that the script makes itself from os.scandir
// and os.lstat (tests/cli/check_csv.py), on names a spreadsheet or a CSV
// reader could trip on; the same bytes at any number of threads; and, where
// LibreOffice is installed, a spreadsheet made of it.

#include <gtest/gtest.h>

#include <algorithm>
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

// A zone with summer time, and before 1911 a local mean time whose offset
// has seconds (+00:09:21).
constexpr const char* kZone = "Europe/Paris";

ProcessResult List(std::vector<std::string> arguments)
{
	Environment environment;
	environment.Set("TZ", kZone);
	arguments.insert(arguments.begin(), FOLDTALLY_LIST_PROGRAM);
	return RunProcessWith(environment, arguments);
}

ProcessResult Check(const std::string& listing, const std::string& root, bool du = false)
{
	Environment environment;
	environment.Set("TZ", kZone);
	std::vector<std::string> command = {"python3", FOLDTALLY_CSV_CHECK, listing, root};
	if (du)
		command.push_back("--du");
	return RunProcessWith(environment, command);
}

void SetTime(const std::string& path, time_t seconds, long nanoseconds)
{
	timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
	ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Names that a CSV field must quote, that are not UTF-8, that a spreadsheet
// would take for a formula, with a backslash, and links, a fifo, a hard
// link, a sparse file and times of any year.
void BuildHostileTree(const std::string& root)
{
	BuildTree(root,
		"plain = hello\n"
		"sub/\n"
		"  with,comma = x\n"
		"  with \"quotes\" = y\n"
		"  deeper/\n"
		"    leaf\n"
		"  empty/\n"
		"back\\slash\n"
		"=SUM(A1)\n"
		"-minus\n"
		"+plus\n"
		"@at\n"
		"caf\xc3\xa9 \xe2\x82\xac\n"
		"to-sub -> sub\n"
		"dangling -> nowhere\n"
		"to-formula -> =1+1\n");
	WriteFile(root + "/line\nfeed", "lf");
	WriteFile(root + "/carriage\rreturn", "cr");
	WriteFile(root + "/tab\tin", "tab");
	WriteFile(root + "/invalid \xff bytes", "ff");
	WriteFile(root + "/sub/\xfe\\x41 escaped-looking", "");
	MakeDir(root + "/\xc0 folder");
	WriteFile(root + "/\xc0 folder/inside", "");
	MakeLink("target \xfd", root + "/bad-target");
	ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
	ASSERT_EQ(link((root + "/plain").c_str(), (root + "/sub/plain-again").c_str()), 0);
	MakeSparseFile(root + "/sparse", 5000000000LL);
	SetTime(root + "/plain", 1700000000, 123456789); // November, winter time
	SetTime(root + "/sub/with,comma", 1690000000, 5); // July, summer time
	SetTime(root + "/-minus", -2208988800, 0); // 1900, Paris mean time
	SetTime(root + "/+plus", -305121600, 500000000); // 1960
}

} // namespace

// Every entry once, in the listing's order, with its exact values; with
// --du the folders' totals too.
TEST(CsvForm, ReadsBackAsTheTreeIs)
{
	if (FindProgram("python3").empty())
		GTEST_SKIP() << "python3 is not installed";
	TempDir root;
	ASSERT_NO_FATAL_FAILURE(BuildHostileTree(root.Path()));
	TempDir out;
	for (bool du : {false, true}) {
		SCOPED_TRACE(du ? "--du" : "no --du");
		std::vector<std::string> arguments = {"--format=csv", "--symlinks"};
		if (du)
			arguments.push_back("--du");
		arguments.insert(arguments.end(), {"-o", out / "list.csv", root.Path()});
		ProcessResult listed = List(arguments);
		ASSERT_EQ(listed.exitCode, 0) << listed.err;
		ProcessResult checked = Check(out / "list.csv", root.Path(), du);
		EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
	}
	// Past 2262, where ext4 keeps it (to 2446).
	SetTime(root / "plain", 10413792000, 250000000);
	struct stat info {};
	ASSERT_EQ(lstat((root / "plain").c_str(), &info), 0);
	if (info.st_mtim.tv_sec != 10413792000)
		GTEST_SKIP() << "the file system of " << root.Path() << " does not keep a time past 2262";
	ProcessResult listed =
		List({"--format=csv", "--symlinks", "-o", out / "list.csv", root.Path()});
	ASSERT_EQ(listed.exitCode, 0) << listed.err;
	ProcessResult checked = Check(out / "list.csv", root.Path());
	EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
	EXPECT_NE(ReadFile(out / "list.csv").find(",2300-01-01T01:00:00.250000000+01:00,"),
		std::string::npos);
}

// Written along with the walk on one thread, or by a few makers at once,
// to a file or a pipe: the same bytes.
TEST(CsvForm, SameBytesAtEveryThreadCount)
{
	TempDir root;
	ASSERT_NO_FATAL_FAILURE(BuildHostileTree(root.Path()));
	for (int folder = 0; folder < 30; folder++) {
		std::string path = root / ("folder " + std::to_string(folder));
		MakeDir(path);
		for (int file = 0; file < 40; file++)
			WriteFile(path + "/file," + std::to_string(file), std::string(file, 'x'));
	}
	TempDir out;
	std::string first;
	for (const char* jobs : {"1", "2", "5", "16"}) {
		SCOPED_TRACE(jobs);
		ProcessResult listed =
			List({"--format=csv", "--symlinks", "-j", jobs, "-o", out / "list.csv", root.Path()});
		ASSERT_EQ(listed.exitCode, 0) << listed.err;
		std::string bytes = ReadFile(out / "list.csv");
		ProcessResult piped = List({"--format=csv", "--symlinks", "-j", jobs, root.Path()});
		ASSERT_EQ(piped.exitCode, 0) << piped.err;
		EXPECT_EQ(piped.out, bytes);
		if (first.empty())
			first = bytes;
		EXPECT_EQ(bytes, first);
	}
	EXPECT_GT(std::count(first.begin(), first.end(), '\n'), 1200);
}

// LibreOffice opens it as it is, with no options given for the import:
// converted to a spreadsheet and back to CSV, the same paths, in order.
TEST(CsvForm, LibreOfficeOpensItAsItIs)
{
	std::string office = FindProgram("libreoffice");
	if (office.empty())
		office = FindProgram("soffice");
	if (office.empty())
		GTEST_SKIP() << "LibreOffice is not installed: no spreadsheet made of the CSV form";
	TempDir root;
	BuildTree(root.Path(), "plain\nsub/\n  with,comma\n  caf\xc3\xa9\nback\\slash\n");
	WriteFile(root / "line\nfeed", "");
	TempDir out;
	ProcessResult listed = List({"--format=csv", "-o", out / "list.csv", root.Path()});
	ASSERT_EQ(listed.exitCode, 0) << listed.err;
	Environment environment;
	environment.Set("HOME", out.Path());
	ProcessResult converted = RunProcessWith(environment,
		{office, "--headless", "--convert-to", "xlsx", "--outdir", out / "xlsx", out / "list.csv"},
		300);
	ASSERT_EQ(converted.exitCode, 0) << converted.err;
	ASSERT_TRUE(Exists(out / "xlsx/list.xlsx")) << converted.out << converted.err;
	// Back to CSV, in UTF-8 with commas, to read the cells.
	ProcessResult back = RunProcessWith(environment,
		{office, "--headless", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76",
			"--outdir", out / "back", out / "xlsx/list.xlsx"},
		300);
	ASSERT_EQ(back.exitCode, 0) << back.err;
	std::string script = "import csv, sys\n"
						 "def paths(name, encoding):\n"
						 "    with open(name, encoding=encoding, newline='') as f:\n"
						 "        rows = list(csv.reader(f))\n"
						 "    return [row[0] for row in rows]\n"
						 "ours = paths(sys.argv[1], 'utf-8-sig')\n"
						 "cells = paths(sys.argv[2], 'utf-8-sig')\n"
						 "print(ours); print(cells)\n"
						 "sys.exit(0 if ours == cells and ours[0] == 'path' else 1)\n";
	ProcessResult compared =
		RunProcess({"python3", "-c", script, out / "list.csv", out / "back/list.csv"});
	EXPECT_EQ(compared.exitCode, 0) << compared.out << compared.err;
}
