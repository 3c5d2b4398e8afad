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

#include "FaultInjection.h"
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

// LibreOffice makes a spreadsheet of it with no options given for the
// import, and back to CSV gives the same cells. Calc's import window takes
// UTF-8 from the byte-order mark and the comma as its own; a conversion
// without the window takes its defaults instead, which before LibreOffice
// 7.5 are Windows-1252 whatever the file says: there the conversion must
// split every record into the same fields, and with the window's choice
// (comma, double quote, UTF-8) given, the cells must be the same.
TEST(CsvForm, LibreOfficeMakesASpreadsheetOfIt)
{
	std::string office = FindProgram("libreoffice");
	if (office.empty())
		office = FindProgram("soffice");
	if (office.empty())
		GTEST_SKIP() << "LibreOffice is not installed: no spreadsheet made of the CSV form";
	if (FindProgram("python3").empty())
		GTEST_SKIP() << "python3 is not installed";
	TempDir root;
	BuildTree(root.Path(),
		"plain = 12\nsub/\n  with,comma\n  with \"quotes\"\n  caf\xc3\xa9 \xe2\x82\xac\nback\\slash\n"
		"=SUM(A1)\n");
	WriteFile(root / "line\nfeed", "");
	WriteFile(root / "invalid \xff", "");
	TempDir out;
	ProcessResult listed = List({"--format=csv", "-o", out / "list.csv", root.Path()});
	ASSERT_EQ(listed.exitCode, 0) << listed.err;
	// A profile of its own, so that no other LibreOffice running takes the
	// call.
	Environment environment;
	environment.Set("HOME", out.Path());
	std::string profile = "-env:UserInstallation=file://" + out / "profile";
	// The paths, the types and the sizes of the records, as Python reads our
	// file and the cells LibreOffice wrote back; with "1252", the cells may
	// be our bytes read as Windows-1252.
	std::string script =
		"import csv, sys\n"
		"def rows(name):\n"
		"    with open(name, encoding='utf-8-sig', newline='') as f:\n"
		"        return [row[:3] for row in csv.reader(f)]\n"
		"ours, cells = rows(sys.argv[1]), rows(sys.argv[2])\n"
		"if sys.argv[3] == '1252':\n"
		"    ours = [[field.encode('utf-8').decode('cp1252') for field in row] for row in ours]\n"
		"    ours[0][0] = '\\u00ef\\u00bb\\u00bf' + ours[0][0]\n"
		"print(ours); print(cells)\n"
		"sys.exit(0 if ours == cells and len(ours) > 8 else 1)\n";
	auto roundTrip = [&](const std::string& name, const std::vector<std::string>& import) {
		std::vector<std::string> command = {office, profile, "--headless"};
		command.insert(command.end(), import.begin(), import.end());
		command.insert(command.end(),
			{"--convert-to", "xlsx", "--outdir", out / name, out / "list.csv"});
		ProcessResult converted = RunProcessWith(environment, command, 300);
		EXPECT_EQ(converted.exitCode, 0) << converted.err;
		ProcessResult back = RunProcessWith(environment,
			{office, profile, "--headless", "--convert-to",
				"csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", out / name,
				out / (name + "/list.xlsx")},
			300);
		EXPECT_EQ(back.exitCode, 0) << back.err;
		return out / (name + "/list.csv");
	};
	std::string plain = roundTrip("plain", {});
	ProcessResult same = RunProcess({"python3", "-c", script, out / "list.csv", plain, "utf-8"});
	if (same.exitCode == 0)
		return;
	ProcessResult as1252 = RunProcess({"python3", "-c", script, out / "list.csv", plain, "1252"});
	ASSERT_EQ(as1252.exitCode, 0) << same.out << same.err;
	std::string chosen = roundTrip("chosen", {"--infilter=CSV:44,34,76"});
	ProcessResult cells = RunProcess({"python3", "-c", script, out / "list.csv", chosen, "utf-8"});
	EXPECT_EQ(cells.exitCode, 0) << cells.out << cells.err;
}

// What could not be read keeps its record's fields in place: an entry not
// looked at has its path, its type and the reason; a folder whose entries
// could not be read has its own fields and the reason, and nothing below.
TEST(CsvForm, WhatCouldNotBeReadSaysWhyInItsRecord)
{
	if (!CanInjectFaults())
		GTEST_SKIP() << "strace cannot inject failures here";
	TempDir root;
	BuildTree(root.Path(), "d/\n  a = 1\n  b = 22\n  c = 333\nsub/\n  below/\n    x\n");
	TempDir out;
	struct Case {
		const char* what;
		const char* target;
		const char* inject;
		const char* record; // the record of the entry that could not be read
	} cases[] = {
		{"an entry not looked at", "d", "statx:error=EIO:when=2",
			",,,,,,,,,,no,Input/output error\r\n"},
		{"a folder not read", "sub/below", "getdents64:error=EIO:when=1",
			",no,Input/output error\r\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<std::string> command = {FOLDTALLY_LIST_PROGRAM, "--format=csv", "-j", "1", "-o",
			out / "list.csv", root.Path()};
		ProcessResult listed = RunProcess(Injecting(root / c.target, c.inject, command));
		EXPECT_EQ(listed.exitCode, 1) << listed.err;
		std::string text = ReadFile(out / "list.csv");
		size_t at = text.find(c.record);
		ASSERT_NE(at, std::string::npos) << text;
		EXPECT_EQ(text.find(c.record, at + 1), std::string::npos) << text;
		// Every record has the header's fields, whatever it lacks.
		ProcessResult fields = RunProcess({"python3", "-c",
			"import csv, sys\n"
			"rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')))\n"
			"sys.exit(0 if len(rows) > 3 and all(len(r) == 14 for r in rows) else 1)\n",
			out / "list.csv"});
		EXPECT_EQ(fields.exitCode, 0) << text;
	}
	// Nothing below the folder that could not be read.
	EXPECT_EQ(ReadFile(out / "list.csv").find("sub/below/x"), std::string::npos);
	EXPECT_NE(ReadFile(out / "list.csv").find("\r\nsub/below,dir,"), std::string::npos);
}

// The comparison does not read the form, and says so by its name.
TEST(CsvForm, TheComparisonRefusesItByName)
{
	TempDir root;
	BuildTree(root.Path(), "a\nsub/\n  b\n");
	TempDir out;
	ProcessResult listed = List({"--format=csv", "-o", out / "list.csv", root.Path()});
	ASSERT_EQ(listed.exitCode, 0) << listed.err;
	ProcessResult compared = RunProcess({FOLDTALLY_DIFF_PROGRAM, out / "list.csv", root.Path()});
	EXPECT_EQ(compared.exitCode, 2) << compared.out;
	EXPECT_EQ(compared.out, "");
	EXPECT_NE(compared.err.find("the CSV form"), std::string::npos) << compared.err;
}
