// The foldtally-list command, run as a program: its options, its exit codes
// and messages, and that it writes what the library builds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FixtureTree.h"
#include "ListingCalls.h"

using namespace fixture;

namespace {

// An editor that foldtally-list starts shares its standard error, so Run()
// returns only once the editor too has ended: asked after Run(), whether an
// editor was started needs no wait.

class ListCommand : public testing::Test {
protected:
	void SetUp() override
	{
		const char* program = std::getenv("FOLDTALLY_LIST");
		ASSERT_NE(program, nullptr) << "FOLDTALLY_LIST must name the foldtally-list program";
		fProgram = program;
		BuildTree(fTree.Path(), "readme = hello\n"
		                        "src/\n"
		                        "  main.c = int main;\n"
		                        "  util/\n"
		                        "    x.h\n"
		                        "    deeper/\n"
		                        "      y.h = 1234567890\n"
		                        "  z.c\n"
		                        "to-src -> src\n"
		                        "to-readme -> readme\n"
		                        "empty/\n");
	}

	ProcessResult Run(std::vector<std::string> arguments)
	{
		arguments.insert(arguments.begin(), fProgram);
		return RunProcess(arguments);
	}

	std::string fProgram;
	TempDir fTree;
	TempDir fOut;
};

} // namespace

TEST_F(ListCommand, UsageErrorsExitTwoWithAMessage)
{
	EditorStandIn editor;
	WriteFile(fOut / "file", "not a folder");
	MakeLink("nowhere", fOut / "dangling");
	MakeLink("loop-b", fOut / "loop-a");
	MakeLink("loop-a", fOut / "loop-b");
	MakeLink("file", fOut / "to-file");
	// A chain longer than any resolver follows.
	MakeLink(fTree.Path(), fOut / "chain0");
	for (int i = 1; i <= 100; i++)
		MakeLink("chain" + std::to_string(i - 1), fOut / ("chain" + std::to_string(i)));

	std::string tree = fTree.Path();
	struct Case {
		const char* what;
		std::vector<std::string> arguments;
	} cases[] = {
	    {"no folder", {}},
	    {"only options", {"--size", "--symlinks"}},
	    {"unknown long option", {"--bogus", tree}},
	    {"unknown short option", {"-z", tree}},
	    {"a file", {fOut / "file"}},
	    {"a link to a file", {fOut / "to-file"}},
	    {"a dangling link", {fOut / "dangling"}},
	    {"a loop of links", {fOut / "loop-a"}},
	    {"a chain of 100 links", {fOut / "chain100"}},
	    {"a missing folder", {fOut / "missing"}},
	    {"--show without -o", {"--show", tree}},
	    {"-o without its file", {tree, "-o"}},
	    {"--output without its file", {tree, "--output"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		ProcessResult result = Run(c.arguments);
		EXPECT_EQ(result.exitCode, 2);
		EXPECT_EQ(result.out, "");
		EXPECT_NE(result.err.find("foldtally-list"), std::string::npos) << result.err;
	}
	EXPECT_FALSE(editor.WasStarted());
}

TEST_F(ListCommand, UnwritableOutputExitsOneAndStartsNoEditor)
{
	EditorStandIn editor;
	WriteFile(fOut / "file", "x");
	const std::string outputs[] = {fOut / "missing/out.txt", "/dev/full", fOut.Path(),
	                               fOut / "file/out.txt"};
	for (const std::string& output : outputs) {
		for (bool show : {false, true}) {
			SCOPED_TRACE(output + (show ? " --show" : ""));
			std::vector<std::string> arguments = {"-o", output, fTree.Path()};
			if (show)
				arguments.insert(arguments.begin(), "--show");
			ProcessResult result = Run(arguments);
			EXPECT_EQ(result.exitCode, 1);
			EXPECT_EQ(result.out, "");
			std::string prefix = "foldtally-list: cannot write '" + output + "': ";
			EXPECT_EQ(result.err.compare(0, prefix.size(), prefix), 0) << result.err;
			EXPECT_GT(result.err.size(), prefix.size() + 1) << "no reason given";
			EXPECT_EQ(result.err.back(), '\n');
		}
	}
	EXPECT_FALSE(editor.WasStarted());
}

// Standard output is an output like any: a full device is an error too.
TEST_F(ListCommand, StandardOutputThatCannotBeWrittenIsAnError)
{
	ProcessResult result = RunProcessToFile({fProgram, "--size", fTree.Path()}, "/dev/full");
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_EQ(result.err.compare(0, 16, "foldtally-list: "), 0) << result.err;
}

TEST_F(ListCommand, HelpAndVersionGoToStandardOutput)
{
	ProcessResult help = Run({"--help"});
	EXPECT_EQ(help.exitCode, 0);
	EXPECT_EQ(help.err, "");
	EXPECT_NE(help.out.find("Usage:"), std::string::npos) << help.out;
	for (const char* option : {"--no-subdirs", "--symlinks", "--size", "--createtime",
	                           "--modifiedtime", "--show", "--output", "-o", "--help", "--version"})
		EXPECT_NE(help.out.find(option), std::string::npos) << option;

	ProcessResult version = Run({"--version"});
	EXPECT_EQ(version.exitCode, 0);
	EXPECT_EQ(version.err, "");
	EXPECT_EQ(version.out.compare(0, 14, "foldtally-list"), 0) << version.out;
	EXPECT_NE(version.out.find_first_of("0123456789"), std::string::npos) << version.out;
}

// Every mix of the five listing options: standard output, the -o file and
// the library's listing are the same bytes; no editor unless asked.
TEST_F(ListCommand, EveryOptionMixWritesTheLibrarysBytes)
{
	EditorStandIn editor;
	const char* flags[] = {"--no-subdirs", "--symlinks", "--size", "--createtime",
	                       "--modifiedtime"};
	for (int mask = 0; mask < 32; mask++) {
		std::vector<std::string> arguments;
		for (int bit = 0; bit < 5; bit++) {
			if ((mask & (1 << bit)) != 0)
				arguments.push_back(flags[bit]);
		}
		std::string trace;
		for (const std::string& argument : arguments)
			trace += argument + " ";
		SCOPED_TRACE(trace);
		ListingOptions options = Options((mask & 1) == 0, (mask & 2) != 0, (mask & 4) != 0,
		                                 (mask & 8) != 0, (mask & 16) != 0);
		std::string expected = Listing(fTree.Path(), options);
		ASSERT_FALSE(expected.empty());

		arguments.push_back(fTree.Path());
		ProcessResult toStdout = Run(arguments);
		EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err;
		EXPECT_EQ(toStdout.err, "");
		EXPECT_EQ(toStdout.out, expected);

		std::string output = fOut / "listing.txt";
		arguments.insert(arguments.begin() + (mask % 2), {"--output", output});
		if (mask % 3 == 0)
			arguments[mask % 2] = "-o";
		ProcessResult toFile = Run(arguments);
		EXPECT_EQ(toFile.exitCode, 0) << toFile.err;
		EXPECT_EQ(toFile.out, "");
		EXPECT_EQ(ReadFile(output), expected);
	}
	EXPECT_FALSE(editor.WasStarted());
}

TEST_F(ListCommand, FolderGivenAsAChainOfLinks)
{
	MakeLink(fTree.Path(), fOut / "absolute");
	MakeDir(fOut / "sub");
	MakeLink("../absolute", fOut / "sub/relative");
	MakeLink("sub/relative", fOut / "start");
	ProcessResult result = Run({"--symlinks", "--size", fOut / "start"});
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_EQ(result.out, Listing(fTree.Path(), Options(true, true, true)));
}

// However the folder is spelt, the depths are counted from its real path.
TEST_F(ListCommand, FolderGivenInOtherSpellings)
{
	std::string expected = Listing(fTree.Path(), Options(true, true, true));
	std::string parent = fTree.Path().substr(0, fTree.Path().rfind('/'));
	std::string leaf = fTree.Path().substr(parent.size() + 1);
	struct Case {
		std::string cwd;
		std::string folder;
	} cases[] = {
	    {"", fTree.Path() + "/"},
	    {"", fTree.Path() + "//"},
	    {"", fTree.Path() + "/./"},
	    {"", fTree.Path() + "/src/.."},
	    {fTree.Path(), "."},
	    {fTree.Path() + "/src", ".."},
	    {parent, leaf},
	    {parent, "./" + leaf + "/"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE("'" + c.folder + "' in '" + c.cwd + "'");
		ProcessResult result = RunProcessIn(c.cwd, {fProgram, "--symlinks", "--size", c.folder});
		EXPECT_EQ(result.exitCode, 0) << result.err;
		EXPECT_EQ(result.out, expected);
	}
}

TEST_F(ListCommand, ShowOpensTheWrittenFile)
{
	EditorStandIn editor;
	std::string output = fOut / "shown 'listing' $(x).txt";
	ProcessResult result = Run({"--show", "-o", output, fTree.Path()});
	EXPECT_EQ(result.exitCode, 0) << result.err;
	std::optional<std::vector<std::string>> arguments = editor.WaitForArguments(10000);
	ASSERT_TRUE(arguments.has_value()) << "the editor was not started";
	EXPECT_EQ(*arguments, std::vector<std::string>{output});
	EXPECT_EQ(editor.SeenContent(), Listing(fTree.Path(), Options(true, false)));
}

TEST_F(ListCommand, RootWithoutSubdirsGivesBareNames)
{
	std::string plain;
	for (const std::string& name : ReadDirOrderWithoutLinks("/"))
		plain += name + "\n";
	ProcessResult result = Run({"--no-subdirs", "/"});
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_EQ(result.out, plain);

	std::vector<std::string> all = ReadDirOrder("/");
	std::vector<std::string> files = ReadDirOrderWithoutLinks("/");
	std::string withLinks;
	for (const std::string& name : all) {
		bool isLink = std::find(files.begin(), files.end(), name) == files.end();
		withLinks += name + (isLink ? " (S)\n" : "\n");
	}
	result = Run({"--no-subdirs", "--symlinks", "/"});
	EXPECT_EQ(result.exitCode, 0) << result.err;
	EXPECT_EQ(result.out, withLinks);
}

// Ten thousand levels, paths far past PATH_MAX, 256 descriptors.
TEST_F(ListCommand, DeepTreeListsCompletelyWithFewDescriptors)
{
	constexpr size_t kDepth = 10000;
	TempDir deep("foldtally-deep");
	BuildDeepChain(deep.Path(), kDepth, "d", "leaf");
	std::string output = fOut / "deep.txt";
	ProcessResult result =
	    RunProcess({"prlimit", "--nofile=256:", fProgram, "-o", output, deep.Path()}, 300);
	if (result.exitCode == 127 || result.err.find("spawn failed") == 0)
		GTEST_SKIP() << "prlimit is not available: " << result.err;
	ASSERT_EQ(result.exitCode, 0) << result.err;

	std::string text = ReadFile(output);
	std::vector<std::string> lines = SplitLines(text);
	ASSERT_EQ(lines.size(), kDepth + 1);
	for (size_t depth = 0; depth < lines.size(); depth++) {
		std::string want =
		    depth == 0 ? "d\n"
		               : std::string(depth, '\t') + "`--" + (depth == kDepth ? "leaf" : "d") + "\n";
		ASSERT_EQ(lines[depth], want) << "line " << depth;
	}
	EXPECT_EQ(lines.back().find_first_not_of('\t'), kDepth);
}
