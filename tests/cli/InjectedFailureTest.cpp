// foldtally-list when the system fails it while it reads: a disk that
// fails part way through a folder, a network file system whose handle went
// stale, a link that cannot be read, an entry whose type cannot be learned,
// a folder bound inside itself, and an output on a read-only disk or one
// that may not be changed. The failures are injected into the real program
// by strace (-e inject), so each one hits the system call it names and
// nothing else. Whatever fails, the program says what and why, with the
// reason's own words, and ends with status 1: a listing that only looks
// complete is never the outcome.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "FaultInjection.h"
#include "FixtureTree.h"
#include "QuotedText.h"

using namespace fixture;

namespace {

// More entries than one read of the folder returns, so that a failure of
// the second read comes after entries were read.
constexpr int kManyEntries = 6000;

std::string Program()
{
	const char* program = std::getenv("FOLDTALLY_LIST");
	return program != nullptr ? program : "";
}

// A failure to inject: `injection` is strace's "SYSCALL:error=E[:when=N]",
// made only on the calls that use the folder or file `target` (relative to
// the tree); the program lists the tree with `options` (to `output`, a file
// in the tree, when it is not empty) and names `named` (relative to the
// tree) with `reason`.
struct Injection {
	const char* name;
	const char* injection;
	const char* target;
	std::vector<std::string> options;
	const char* output;
	const char* message; // "cannot read" or "cannot write"
	const char* named;
	const char* reason;
	// What standard output must be, when the case says (the listing of a
	// folder that could not be read has nothing below it).
	const char* listing;
};

void PrintTo(const Injection& injection, std::ostream* stream)
{
	*stream << injection.name;
}

class InjectedFailure : public testing::TestWithParam<Injection> {
protected:
	void SetUp() override
	{
		ASSERT_FALSE(Program().empty()) << "FOLDTALLY_LIST must name the program";
		if (!CanInjectFaults())
			GTEST_SKIP() << "strace cannot trace here";
		BuildTree(fTree.Path(),
			"d/\n"
			"  sub/\n"
			"    inner\n");
		for (int i = 0; i < kManyEntries; i++)
			WriteFile(fTree / ("d/sub/file-" + std::to_string(i)));
	}

	TempDir fTree {"foldtally-inject"};
};

TEST_P(InjectedFailure, SaysWhatFailedAndWhyAndEndsWithOne)
{
	const Injection& injection = GetParam();
	std::string syscall = injection.injection;
	syscall = syscall.substr(0, syscall.find(':'));
	// One thread: strace counts a call's turn (when=N) per thread.
	std::vector<std::string> command = {Program(), "-j", "1"};
	command.insert(command.end(), injection.options.begin(), injection.options.end());
	std::string output = *injection.output != '\0' ? fTree / injection.output : "";
	if (!output.empty())
		command.insert(command.end(), {"-o", output});
	command.push_back(fTree.Path());

	ProcessResult result =
		RunProcess(Injecting(fTree / injection.target, injection.injection, command));

	std::string expected = std::string("foldtally-list: ") + injection.message + " "
		+ QuotedForMessage(fTree / injection.named) + ": " + injection.reason + "\n";
	EXPECT_EQ(result.err, expected);
	EXPECT_EQ(result.exitCode, 1);
	if (injection.listing != nullptr) {
		EXPECT_EQ(result.out, injection.listing);
	}
	// No partial listing stays behind.
	if (!output.empty()) {
		EXPECT_FALSE(Exists(output));
	}
}

INSTANTIATE_TEST_SUITE_P(Calls, InjectedFailure,
	testing::Values(
		// The folder's second read fails, after a first that returned
		// entries: none of them is listed.
		Injection {"ReadFailsPartWay", "getdents64:error=EIO:when=2", "d/sub", {}, "",
			"cannot read", "d/sub", "Input/output error", "d\n\t`--sub\n"},
		Injection {"ReadFailsAtOnce", "getdents64:error=EIO:when=1", "d/sub", {}, "", "cannot read",
			"d/sub", "Input/output error", "d\n\t`--sub\n"},
		// A network file system whose folder went away on the server.
		Injection {"HandleGoesStale", "getdents64:error=ESTALE:when=2", "d/sub", {}, "",
			"cannot read", "d/sub", "Stale file handle", "d\n\t`--sub\n"},
		// The read that would say "no more entries" fails.
		Injection {"LastReadFails", "getdents64:error=EIO:when=2", "d", {}, "", "cannot read", "d",
			"Input/output error", "d\n"},
		Injection {"OpeningFails", "openat:error=EIO", "d", {}, "", "cannot read", "d/sub",
			"Input/output error", "d\n\t`--sub\n"},
		Injection {"OpeningIsNotPermitted", "openat:error=EPERM", "d", {}, "", "cannot read",
			"d/sub", "Operation not permitted", "d\n\t`--sub\n"},
		// What the folder just opened is cannot be seen.
		Injection {"IdentityCannotBeSeen", "statx:error=EIO:when=1", "d", {}, "", "cannot read",
			"d", "Input/output error", "d\n"},
		// An entry's data cannot be read: the folder's message says so.
		Injection {"EntryCannotBeLookedAt", "statx:error=EIO:when=2", "d", {"--size"}, "",
			"cannot read", "d", "Input/output error", nullptr},
		// The output cannot be made (its writes and its close fail in
		// StopAndFail's tests).
		Injection {"OutputOnAReadOnlyDisk", "openat:error=EROFS", "out", {}, "out", "cannot write",
			"out", "Read-only file system", ""}),
	[](const testing::TestParamInfo<Injection>& info) { return std::string(info.param.name); });

// A link given as DIRECTORY that cannot be read is not taken for the link
// itself (which is no directory).
TEST(InjectedLinkFailure, AnUnreadableLinkSaysWhy)
{
	ASSERT_FALSE(Program().empty());
	if (!CanInjectFaults())
		GTEST_SKIP() << "strace cannot trace here";
	TempDir tree("foldtally-inject");
	MakeDir(tree / "d");
	MakeLink("d", tree / "link");

	ProcessResult result =
		RunProcess(Injecting("", "readlinkat:error=EIO", {Program(), tree / "link"}));

	EXPECT_EQ(result.err,
		"foldtally-list: cannot resolve " + QuotedForMessage(tree / "link")
			+ ": Input/output error\n");
	EXPECT_EQ(result.exitCode, 2);
	EXPECT_EQ(result.out, "");
}

// A folder bound inside itself leads back to itself without any link: the
// walk stops there and says it is a loop of the file system.
TEST(FileSystemLoop, AFolderBoundInsideItselfIsALoopNotALink)
{
	ASSERT_FALSE(Program().empty());
	if (FindProgram("unshare").empty())
		GTEST_SKIP() << "unshare is not installed";
	// A private mount namespace: the bind mount is gone with the process.
	if (RunProcess({"unshare", "-m", "true"}).exitCode != 0)
		GTEST_SKIP() << "no mount namespace can be made here (needs root)";
	TempDir tree("foldtally-loop");
	MakeDir(tree / "inside");
	WriteFile(tree / "file");

	ProcessResult result = RunProcess({"unshare", "-m", "--propagation", "private", "sh", "-c",
		"mount --bind \"$1\" \"$1/inside\" && exec \"$2\" \"$1\"", "sh", tree.Path(), Program()});

	EXPECT_EQ(result.err,
		"foldtally-list: cannot read " + QuotedForMessage(tree / "inside")
			+ ": File system loop detected\n");
	EXPECT_EQ(result.exitCode, 1);
	// The loop is listed once, with nothing below it.
	EXPECT_EQ(result.out.find("\t"), std::string::npos) << result.out;
}

// A file system that keeps no type in its folders (ext2 made without
// "filetype") leaves the walk to learn each entry's type from a look at it:
// when that look fails the entry is still listed, and the run says its
// folder could not all be looked at, rather than show the entry as a plain
// file in silence.
TEST(UntypedEntry, AnEntryWhoseTypeCannotBeLearnedFailsTheRun)
{
	ASSERT_FALSE(Program().empty());
	if (!CanInjectFaults())
		GTEST_SKIP() << "strace cannot trace here";
	if (FindProgram("unshare").empty() || FindProgram("mkfs.ext2").empty())
		GTEST_SKIP() << "unshare or mkfs.ext2 is not installed";
	if (RunProcess({"unshare", "-m", "true"}).exitCode != 0)
		GTEST_SKIP() << "no mount namespace can be made here (needs root)";
	TempDir tree("foldtally-untyped");
	std::string image = tree / "image";
	WriteFile(image, std::string(4 << 20, '\0'));
	ASSERT_EQ(RunProcess({"mkfs.ext2", "-q", "-F", "-O", "^filetype", image}).exitCode, 0);
	MakeDir(tree / "mnt");
	std::string folder = tree / "mnt/d";
	// In the folder, the first statx is its own look as it is opened, the
	// second the look at its one entry.
	std::vector<std::string> command = {"unshare", "-m", "--propagation", "private", "sh", "-c",
		"mount -o loop \"$1\" \"$2\" || exit 77; mkdir \"$2/d\" && : >\"$2/d/file\" && shift 2 "
		"&& exec \"$@\"",
		"sh", image, tree / "mnt"};
	for (std::string& word :
		Injecting(folder, "statx:error=EIO:when=2", {Program(), "-j", "1", folder}))
		command.push_back(std::move(word));

	ProcessResult result = RunProcess(command);
	if (result.exitCode == 77)
		GTEST_SKIP() << "no loop device can be mounted here: " << result.err;

	EXPECT_EQ(result.err,
		"foldtally-list: cannot read " + QuotedForMessage(folder) + ": Input/output error\n");
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_EQ(result.out, "file\n");
}

// Writing over a file that may not be changed (immutable) is not permitted,
// and says so in those words.
TEST(ImmutableOutput, WritingOverItIsNotPermitted)
{
	ASSERT_FALSE(Program().empty());
	TempDir tree("foldtally-immutable");
	MakeDir(tree / "d");
	std::string output = tree / "listing";
	WriteFile(output, "kept");
	if (FindProgram("chattr").empty() || RunProcess({"chattr", "+i", output}).exitCode != 0)
		GTEST_SKIP() << "files cannot be made immutable here (needs root and ext4 or alike)";

	ProcessResult result = RunProcess({Program(), "-o", output, tree / "d"});
	RunProcess({"chattr", "-i", output});

	EXPECT_EQ(result.err,
		"foldtally-list: cannot write " + QuotedForMessage(output) + ": Operation not permitted\n");
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_EQ(ReadFile(output), "kept");
}

} // namespace
