// foldtally-list when its run is stopped or fails half-way: by a failing
// write or close (injected with strace), a file size limit, a reader that
// goes, a signal while it waits on its output, closed standard
// descriptors. Each ends promptly with its message and status, leaves no
// file it made, and puts an old output file back as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "BlockedCall.h"
#include "ChildProcess.h"
#include "FaultInjection.h"
#include "FixtureTree.h"
#include "ListProgramTest.h"
#include "ListingCalls.h"

using namespace fixture;

namespace {

constexpr auto kEndLimit = std::chrono::seconds(60);
constexpr auto kBlockLimit = std::chrono::seconds(60);
constexpr const char* kOldContent = "an older listing\nkept by its owner\n";

// The arguments that run `command` through bash after `setup`.
std::vector<std::string> InShell(const std::string& setup, std::vector<std::string> command)
{
	std::vector<std::string> shell = {"bash", "-c", setup + "; exec \"$0\" \"$@\""};
	shell.insert(shell.end(), command.begin(), command.end());
	return shell;
}

// A pipe whose ends close with the object.
struct Pipe {
	int read = -1;
	int write = -1;
	Pipe()
	{
		int ends[2];
		if (pipe2(ends, O_CLOEXEC) == 0) {
			read = ends[0];
			write = ends[1];
		}
	}
	~Pipe()
	{
		CloseRead();
		CloseWrite();
	}
	void CloseRead()
	{
		if (read >= 0)
			close(read);
		read = -1;
	}
	void CloseWrite()
	{
		if (write >= 0)
			close(write);
		write = -1;
	}
};

class StopAndFail : public ListProgramTest {
protected:
	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(ListProgramTest::SetUp());
		BuildTree(fTree.Path(), "readme = hello\nsrc/\n  main.c = int main;\n  empty/\nz.txt\n");
		// A listing far larger than a pipe holds, so that a writer that
		// nobody reads waits in its write.
		MakeDir(fBig.Path() + "/many");
		std::string padding(120, 'n');
		for (int i = 0; i < 2000; i++)
			WriteFile(fBig / ("many/" + std::to_string(i) + padding));
	}

	// The output folder holds exactly `names` (the run made nothing else).
	void ExpectOutputFolderHolds(std::vector<std::string> names)
	{
		std::vector<std::string> found = ReadDirOrder(fOut.Path());
		std::sort(found.begin(), found.end());
		std::sort(names.begin(), names.end());
		EXPECT_EQ(found, names);
	}

	TempDir fTree;
	TempDir fBig;
	TempDir fOut;
};

// What a failed run must leave at the output path: nothing it made, the
// old bytes of a file that was there.
enum class Before {
	kNothing,
	kOldFile,
	kDanglingLink
};

// What each Before is called in the tests' traces, in its order.
const char* const kBeforeNames[] = {"no file before", "an old file", "a dangling link"};

const char* NameOf(Before before)
{
	return kBeforeNames[static_cast<int>(before)];
}

} // namespace

// Failures of the output's calls, injected: each is a message naming the
// file and the reason, status 1, and the output path as it was before.
TEST_F(StopAndFail, FailingOutputCallsLeaveTheOutputAsItWas)
{
	if (!CanInjectFaults())
		GTEST_SKIP() << "strace cannot trace here";
	// What fails, and whether the failing calls are those on the output
	// file itself (else any, for calls on files of their own) and are met
	// only when a file was there before (else the listing is written).
	enum Scope {
		kOnTheOutput,
		kAnyFile
	};
	enum Met {
		kAlways,
		kOnlyWithAnOldFile
	};
	struct Case {
		const char* what;
		std::string inject;
		std::string reason;
		Scope scope;
		Met met;
	} cases[] = {
		{"the open", "openat:error=EACCES", "Permission denied", kOnTheOutput, kAlways},
		{"a write", "write:error=ENOSPC", "No space left on device", kOnTheOutput, kAlways},
		{"a later write", "write:error=EDQUOT:when=2+", "Disk quota exceeded", kOnTheOutput,
			kAlways},
		{"a write past the largest file", "write:error=EFBIG", "File too large", kOnTheOutput,
			kAlways},
		{"the close", "close:error=EIO", "Input/output error", kOnTheOutput, kAlways},
		// Keeping the old bytes before the file is emptied (a clone, else a
		// copy), and the emptying: nothing is emptied when either fails.
		{"keeping the old bytes", "ioctl,copy_file_range,pwrite64:error=ENOSPC",
			"No space left on device", kAnyFile, kOnlyWithAnOldFile},
		{"emptying the old file", "ftruncate:error=EIO", "Input/output error", kOnTheOutput,
			kOnlyWithAnOldFile},
	};
	std::string output = fOut / "listing.txt";
	std::string target = fOut / "made-through-the-link";
	// Wide enough for more than one write (the text goes out in pieces of
	// several hundred kilobytes).
	MakeDir(fTree / "wide");
	for (int i = 0; i < 8000; i++)
		WriteFile(fTree / ("wide/" + std::to_string(i) + std::string(100, 'w')));
	for (const Case& c : cases) {
		for (Before before : {Before::kNothing, Before::kOldFile, Before::kDanglingLink}) {
			SCOPED_TRACE(std::string(c.what) + ", " + NameOf(before));
			RemoveTree(fOut / "listing.txt");
			RemoveTree(target);
			if (before == Before::kOldFile)
				WriteFile(output, kOldContent);
			if (before == Before::kDanglingLink)
				MakeLink("made-through-the-link", output);
			// The calls on the output touch the link's end.
			std::string touched = c.scope == kAnyFile ? ""
				: before == Before::kDanglingLink     ? target
													  : output;
			ProcessResult result = RunProcess(
				Injecting(touched, c.inject, {fProgram, "--size", "-o", output, fTree.Path()}));
			if (c.met == kOnlyWithAnOldFile && before != Before::kOldFile) {
				EXPECT_EQ(result.exitCode, 0) << result.err;
				continue;
			}
			EXPECT_EQ(result.exitCode, 1);
			EXPECT_EQ(result.err,
				"foldtally-list: cannot write '" + output + "': " + c.reason + "\n");
			switch (before) {
				case Before::kNothing:
					ExpectOutputFolderHolds({});
					break;
				case Before::kOldFile:
					EXPECT_EQ(ReadFile(output), kOldContent);
					ExpectOutputFolderHolds({"listing.txt"});
					break;
				case Before::kDanglingLink:
					ExpectOutputFolderHolds({"listing.txt"});
					EXPECT_FALSE(Exists(target)) << "the file made through the link stays";
					break;
			}
		}
	}
}

// A file size limit (SIGXFSZ) and a reader of standard error that went
// (SIGPIPE): the run does not die with half a listing, it says why when it
// can, removes what it made and ends with status 1.
TEST_F(StopAndFail, FileSizeLimitAndLostStandardErrorLeaveNoPartialListing)
{
	std::string output = fOut / "listing.txt";
	for (Before before : {Before::kNothing, Before::kOldFile}) {
		SCOPED_TRACE(NameOf(before));
		RemoveTree(output);
		if (before == Before::kOldFile)
			WriteFile(output, kOldContent);
		// bash counts the limit in blocks of 1024 bytes.
		ProcessResult limited =
			RunProcess(InShell("ulimit -f 4", {fProgram, "-o", output, fBig.Path()}));
		EXPECT_EQ(limited.exitCode, 1);
		EXPECT_EQ(limited.err, "foldtally-list: cannot write '" + output + "': File too large\n");
		if (before == Before::kOldFile)
			EXPECT_EQ(ReadFile(output), kOldContent);
		else
			ExpectOutputFolderHolds({});
	}

	// On standard output (a file of the caller's) the limit is an error
	// too, not a death by SIGXFSZ.
	ProcessResult toOutput =
		RunProcessToFile(InShell("ulimit -f 4", {fProgram, fBig.Path()}), fOut / "caller's file");
	EXPECT_EQ(toOutput.exitCode, 1);
	EXPECT_EQ(toOutput.err, "foldtally-list: cannot write to standard output: File too large\n");
	RemoveTree(fOut / "caller's file");

	if (!CanInjectFaults())
		GTEST_SKIP() << "strace cannot trace here: no folder can be made unreadable to root";
	// A folder that cannot be read makes a message; standard error is a
	// pipe whose reader has gone.
	std::string locked = fTree / "src/empty";
	for (Before before : {Before::kNothing, Before::kOldFile}) {
		SCOPED_TRACE(std::string("standard error lost, ") + NameOf(before));
		RemoveTree(output);
		if (before == Before::kOldFile)
			WriteFile(output, kOldContent);
		Pipe error;
		error.CloseRead();
		ChildProcess program;
		ASSERT_TRUE(
			program.Start(Injecting(fTree / "src", "openat:error=EACCES",
							  InShell("exec 2>&3 3>&-", {fProgram, "-o", output, fTree.Path()})),
				{}, error.write));
		error.CloseWrite();
		std::optional<int> status = program.WaitForExit(kEndLimit);
		ASSERT_TRUE(status.has_value());
		EXPECT_EQ(*status, 1) << program.ErrorOutput();
		if (before == Before::kOldFile)
			EXPECT_EQ(ReadFile(output), kOldContent);
		else
			ExpectOutputFolderHolds({});
	}
}

// A FIFO whose reader goes while the listing waits on it: "Broken pipe",
// status 1, whether SIGPIPE is ignored or not; the FIFO stays as it was
// and is not opened again.
TEST_F(StopAndFail, FifoWhoseReaderGoesIsABrokenPipe)
{
	std::string fifo = fOut / "fifo";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
	for (bool ignored : {true, false}) {
		SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE as it comes");
		int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		ASSERT_GE(reader, 0);
		ChildProcess program;
		ASSERT_TRUE(program.Start(InShell(ignored ? "trap '' PIPE" : "trap - PIPE",
			{fProgram, "-o", fifo, fBig.Path()})));
		BlockedCall blocked = WaitForBlockedCall(program.Pid(), SYS_write, kBlockLimit);
		close(reader);
		if (blocked == BlockedCall::kUnknown)
			GTEST_SKIP() << "/proc does not show where the program waits";
		EXPECT_EQ(blocked, BlockedCall::kSeen);
		std::optional<int> status = program.WaitForExit(kEndLimit);
		ASSERT_TRUE(status.has_value()) << "still waiting after its reader went";
		EXPECT_EQ(*status, 1);
		EXPECT_EQ(program.ErrorOutput(),
			"foldtally-list: cannot write '" + fifo + "': Broken pipe\n");
		struct stat info {};
		ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
		EXPECT_TRUE(S_ISFIFO(info.st_mode));
	}
	ExpectOutputFolderHolds({"fifo"});
}

// SIGINT, SIGTERM and SIGHUP end a run that waits on its output at once,
// by that signal: a write to a pipe nobody reads, the open of a FIFO
// nobody opens, a write to a FIFO whose reader never reads.
TEST_F(StopAndFail, SignalsEndARunThatWaitsOnItsOutput)
{
	std::string fifo = fOut / "fifo";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
	struct Case {
		const char* what;
		long call;
	} cases[] = {
		{"standard output a pipe nobody reads", SYS_write},
		{"a FIFO nobody opens", SYS_openat},
		{"a FIFO nobody reads", SYS_write},
	};
	for (const Case& c : cases) {
		for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
			SCOPED_TRACE(std::string(c.what) + ", " + strsignal(signal));
			Pipe output;
			int reader = -1;
			std::vector<std::string> command;
			if (c.call == SYS_write && std::string(c.what).find("FIFO") != std::string::npos) {
				reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
				ASSERT_GE(reader, 0);
			}
			if (std::string(c.what).find("standard output") != std::string::npos)
				command = InShell("exec >&3 3>&-", {fProgram, fBig.Path()});
			else
				command = {fProgram, "-o", fifo, fBig.Path()};
			ChildProcess program;
			ASSERT_TRUE(program.Start(command, {}, output.write));
			output.CloseWrite();
			BlockedCall blocked = WaitForBlockedCall(program.Pid(), c.call, kBlockLimit);
			if (blocked == BlockedCall::kUnknown)
				GTEST_SKIP() << "/proc does not show where the program waits";
			ASSERT_EQ(blocked, BlockedCall::kSeen);
			program.Signal(signal);
			std::optional<int> status = program.WaitForExit(kEndLimit);
			if (reader >= 0)
				close(reader);
			ASSERT_TRUE(status.has_value()) << "the signal did not end the run";
			EXPECT_EQ(program.EndingSignal(), signal) << program.ErrorOutput();
			EXPECT_EQ(program.ErrorOutput(), "");
		}
	}
	ExpectOutputFolderHolds({"fifo"});
}

// Run with standard descriptors closed, the program's messages never land
// in its listing (which would take descriptor 2): the descriptors are
// /dev/null, and a standard output closed is an error of its own.
TEST_F(StopAndFail, ClosedStandardDescriptorsKeepMessagesOutOfTheListing)
{
	if (!CanInjectFaults())
		GTEST_SKIP() << "strace cannot trace here: no folder can be made unreadable to root";
	std::string locked = fTree / "src/empty";
	std::string expected = Listing(fTree.Path(), Options(true, false, true));
	std::string output = fOut / "listing.txt";
	for (const char* closed :
		{"exec 0<&- 2>&-", "exec 1>&- 2>&-", "exec 2>&-", "exec 0<&- 1>&- 2>&-"}) {
		SCOPED_TRACE(closed);
		RemoveTree(output);
		// strace itself keeps its own descriptors; the program is started
		// by the shell after they are closed.
		ProcessResult result = RunProcess(Injecting(fTree / "src", "openat:error=EACCES",
			InShell(closed, {fProgram, "--size", "--progress", "-o", output, fTree.Path()})));
		EXPECT_EQ(result.exitCode, 1) << "a folder could not be read";
		EXPECT_EQ(ReadFile(output), expected);
	}
	// The same message where standard error is open.
	ProcessResult open = RunProcess(Injecting(fTree / "src", "openat:error=EACCES",
		{fProgram, "--size", "-o", output, fTree.Path()}));
	EXPECT_EQ(open.exitCode, 1);
	EXPECT_EQ(open.err, "foldtally-list: cannot read '" + locked + "': Permission denied\n");
	EXPECT_EQ(ReadFile(output), expected);

	ProcessResult noOutput = RunProcess(InShell("exec 1>&-", {fProgram, fTree.Path()}));
	EXPECT_EQ(noOutput.exitCode, 1);
	EXPECT_EQ(noOutput.err,
		"foldtally-list: cannot write to standard output: Bad file descriptor\n");
}

// An old output file is emptied in place for the listing (the listing of
// the tree that holds it shows it empty, with no other entry for the old
// bytes) and replaced when the listing is written.
TEST_F(StopAndFail, OldOutputInsideTheTreeIsListedEmptyAndReplaced)
{
	std::string output = fTree / "listing.txt";
	WriteFile(output, std::string(300000, 'x'));
	ProcessResult result = RunProcess({fProgram, "--size", "-o", output, fTree.Path()});
	ASSERT_EQ(result.exitCode, 0) << result.err;
	std::string written = ReadFile(output);
	// The tree as the listing saw it: with its output file empty.
	WriteFile(output, "");
	EXPECT_EQ(written, Listing(fTree.Path(), Options(true, false, true)));
	EXPECT_NE(written.find("listing.txt"), std::string::npos);
	EXPECT_EQ(SplitLines(written).size(), 6u) << written;
}

// Standard output that cannot be written is an error for every program,
// after --help and --version too.
TEST(StandardOutput, AFullDiskIsAWriteErrorInEveryProgram)
{
	const char* list = std::getenv("FOLDTALLY_LIST");
	ASSERT_NE(list, nullptr);
	struct Case {
		std::string program;
		std::vector<std::string> arguments;
		std::string message;
		int status = 1; // foldtally-diff's trouble is 2, as diff's
	} cases[] = {
		{list, {"--help"}, "foldtally-list: write error: No space left on device\n"},
		{list, {"--version"}, "foldtally-list: write error: No space left on device\n"},
		{FOLDTALLY_LAUNCHER, {"--help"}, "foldtally: write error: No space left on device\n"},
		{FOLDTALLY_LAUNCHER, {"--version"}, "foldtally: write error: No space left on device\n"},
		{FOLDTALLY_RESCOMP, {"--list", FOLDTALLY_ADDON},
			"foldtally-rescomp: write error: No space left on device\n"},
		{FOLDTALLY_DIFF, {"--help"}, "foldtally-diff: write error: No space left on device\n", 2},
		{FOLDTALLY_DIFF, {"--version"}, "foldtally-diff: write error: No space left on device\n",
			2},
	};
	for (const Case& c : cases) {
		std::vector<std::string> command = {c.program};
		command.insert(command.end(), c.arguments.begin(), c.arguments.end());
		SCOPED_TRACE(c.program + " " + c.arguments[0]);
		ProcessResult full = RunProcessToFile(command, "/dev/full");
		EXPECT_EQ(full.exitCode, c.status);
		EXPECT_EQ(full.err, c.message);
		ProcessResult fine = RunProcess(command);
		EXPECT_EQ(fine.exitCode, 0) << fine.err;
		EXPECT_NE(fine.out, "");
	}
}

// A folder that cannot be looked up is the launcher's to report, with the
// reason, not the add-on's "not a directory".
TEST(Launcher, AFolderThatCannotBeLookedUpIsNamedWithItsReason)
{
	Environment environment;
	environment.Unset("DISPLAY");
	environment.Unset("WAYLAND_DISPLAY");
	TempDir folder;
	WriteFile(folder / "file", "x");
	struct Case {
		std::string path;
		std::string reason;
	} cases[] = {
		{"/nonexistent", "No such file or directory"},
		{folder / "missing", "No such file or directory"},
		{folder / "file/below", "Not a directory"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path);
		ProcessResult result = RunProcessWith(environment, {FOLDTALLY_LAUNCHER, c.path});
		EXPECT_EQ(result.exitCode, 1);
		EXPECT_EQ(result.out, "");
		EXPECT_EQ(result.err, "foldtally: cannot look up '" + c.path + "': " + c.reason + "\n");
	}
}
