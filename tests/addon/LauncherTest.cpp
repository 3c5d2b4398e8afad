// The add-on as the user meets it: the launcher, standing in for the
// Tracker's add-ons menu, run on a selection against a real X server and
// driven with xdotool like a user with a keyboard.

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include <Entry.h>
#include <ListingJob.h>

#include "ChildProcess.h"
#include "FixtureTree.h"
#include "XvfbServer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kWindowTimeout = 20s;
constexpr auto kExitTimeout = 30s;

// The name the add-on proposes for `directoryName` at some second between
// `from` and `to`: the time text without its line feed, which the output
// field does not keep.
bool IsProposedName(const std::string& name, const std::string& directoryName, time_t from,
	time_t to)
{
	for (time_t second = from; second <= to; second++) {
		char timeText[26];
		ctime_r(&second, timeText);
		std::string expected = "listing.[" + directoryName + "]@" + timeText;
		expected.pop_back();
		if (name == expected)
			return true;
	}
	return false;
}

// A chain of `count` links ending at `target`, alternately relative and
// absolute; returns the link to select.
fs::path MakeLinkChain(const fs::path& folder, const fs::path& target, int count)
{
	fs::path previous = target;
	for (int i = 1; i <= count; i++) {
		fs::path link = folder / ("link" + std::to_string(i));
		fs::create_symlink(i % 2 == 1 ? previous.filename() : previous, link);
		previous = link;
	}
	return previous;
}

class LauncherTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		if (fixture::FindProgram("Xvfb").empty() || fixture::FindProgram("xdotool").empty())
			GTEST_SKIP() << "Xvfb and xdotool are needed to drive the launcher";
		ASSERT_TRUE(fServer.Start()) << fServer.Error();

		fRoot = fTemporary.Path();
		fHome = fRoot / "home";
		fs::create_directory(fHome);
		fEnvironment.Set("DISPLAY", fServer.DisplayName());
		fEnvironment.Set("HOME", fHome.string());
	}

	void TearDown() override { fProgram.Kill(); }

	void Launch(const std::vector<fs::path>& selection,
		const std::vector<std::string>& options = {})
	{
		std::vector<std::string> arguments {FOLDTALLY_STAGED_LAUNCHER};
		arguments.insert(arguments.end(), options.begin(), options.end());
		for (const fs::path& path : selection)
			arguments.push_back(path.string());
		ASSERT_TRUE(fProgram.Start(arguments, fEnvironment));
	}

	std::vector<std::string> FindWindows(const std::string& title)
	{
		fixture::ProcessResult result = fixture::RunProcessWith(fEnvironment,
			{"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
		std::vector<std::string> windows;
		std::istringstream lines(result.out);
		for (std::string line; std::getline(lines, line);) {
			if (!line.empty())
				windows.push_back(line);
		}
		return windows;
	}

	// The first window shown with this title, or empty once the program has
	// ended or the time is up.
	std::string WaitForWindow(const std::string& title)
	{
		auto deadline = std::chrono::steady_clock::now() + kWindowTimeout;
		while (std::chrono::steady_clock::now() < deadline) {
			std::vector<std::string> windows = FindWindows(title);
			if (!windows.empty())
				return windows.front();
			if (!fProgram.IsRunning())
				break;
			std::this_thread::sleep_for(100ms);
		}
		return std::string();
	}

	// A keyboard user: focus on the window, then the key. Without a window
	// manager focus moves only when asked.
	void PressReturn(const std::string& window)
	{
		fixture::RunProcessWith(fEnvironment, {"xdotool", "windowfocus", "--sync", window});
		fixture::RunProcessWith(fEnvironment, {"xdotool", "key", "--clearmodifiers", "Return"});
	}

	void ExpectProgramEndsWithSuccess()
	{
		std::optional<int> status = fProgram.WaitForExit(kExitTimeout);
		ASSERT_TRUE(status.has_value())
			<< "still running after the window was dismissed; windows shown: "
			<< fixture::RunProcessWith(fEnvironment,
				   {"xdotool", "search", "--onlyvisible", "--name", "."})
				   .out
			<< fProgram.ErrorOutput();
		EXPECT_EQ(*status, 0) << fProgram.ErrorOutput();
	}

	std::vector<std::string> ListingsInHome()
	{
		std::vector<std::string> names;
		for (const fs::directory_entry& entry : fs::directory_iterator(fHome)) {
			std::string name = entry.path().filename().string();
			if (name.rfind("listing.", 0) == 0)
				names.push_back(name);
		}
		return names;
	}

	// Runs the launcher on `selected` with `options`, presses Return in the
	// window it opens, and checks that this writes one file in the home
	// folder, under the name proposed for `listed` and then `extension`, and
	// opens it: `*output`.
	void ExpectWrittenOnEnter(const fs::path& selected, const std::vector<std::string>& options,
		const fs::path& listed, const std::string& extension, fs::path* output)
	{
		time_t before = time(nullptr);
		Launch({selected}, options);
		std::string window = WaitForWindow("Foldtally");
		ASSERT_FALSE(window.empty()) << "no window; " << fProgram.ErrorOutput();
		PressReturn(window);
		ExpectProgramEndsWithSuccess();
		time_t after = time(nullptr);

		std::vector<std::string> listings = ListingsInHome();
		ASSERT_EQ(listings.size(), 1u);
		std::string name = listings[0];
		ASSERT_GE(name.size(), extension.size());
		EXPECT_EQ(name.substr(name.size() - extension.size()), extension) << name;
		EXPECT_TRUE(IsProposedName(name.substr(0, name.size() - extension.size()),
			listed.filename().string(), before, after))
			<< name;
		*output = fHome / name;
		EXPECT_EQ(fEditor.WaitForArguments(std::chrono::milliseconds(kWindowTimeout).count()),
			std::vector<std::string> {output->string()});
	}

	// Runs the launcher on `selected`, presses Return in the window it opens
	// and checks the listing of `listed` that this writes.
	void ExpectListingOnEnter(const fs::path& selected, const fs::path& listed)
	{
		fs::path output;
		ASSERT_NO_FATAL_FAILURE(ExpectWrittenOnEnter(selected, {}, listed, "", &output));
		BEntry directory(listed.c_str());
		EXPECT_EQ(fixture::ReadFile(output), BuildListing(directory, ListingOptions {}));
	}

	// Runs the launcher on `selection`, expects the alert `title` and no
	// options window, and checks that dismissing it ends the launcher
	// without a listing.
	void ExpectRefusal(const std::vector<fs::path>& selection, const std::string& title)
	{
		Launch(selection);
		std::string alert = WaitForWindow(title);
		ASSERT_FALSE(alert.empty()) << "no \"" << title << "\" alert; " << fProgram.ErrorOutput();
		EXPECT_TRUE(FindWindows("Foldtally").empty());
		PressReturn(alert);
		// A second alert would keep the launcher waiting.
		ExpectProgramEndsWithSuccess();
		EXPECT_TRUE(ListingsInHome().empty());
	}

	fixture::XvfbServer fServer;
	fixture::TempDir fTemporary {"foldtally-launcher"};
	// The listing job opens its file with xdg-open: this one, first on PATH
	// (in the environment made after it), only notes what it was asked to
	// open.
	fixture::EditorStandIn fEditor;
	fixture::Environment fEnvironment;
	fixture::ChildProcess fProgram;
	fs::path fRoot;
	fs::path fHome;
};

} // namespace

TEST_F(LauncherTest, EnterInTheWindowWritesTheListingAndOpensIt)
{
	fs::path directory = fRoot / "Alpha";
	fs::create_directories(directory / "inner");
	fixture::WriteFile(directory / "notes.txt", "some text\n");
	fixture::WriteFile(directory / "inner" / "deeper.txt", "more\n");
	fs::create_symlink("notes.txt", directory / "shortcut");

	ExpectListingOnEnter(directory, directory);
}

// "Make a web page with Foldtally" runs the launcher with --page: the
// window proposes ~/listing.[FOLDER]@DATE.html, and Enter writes the page
// there, which then opens in the browser (through xdg-open).
TEST_F(LauncherTest, PageProposesAWebPageAndWritesOne)
{
	fs::path directory = fRoot / "Album";
	fs::create_directories(directory / "inner");
	fixture::WriteFile(directory / "photo.jpg", "jpeg\n");
	fs::path output;
	ASSERT_NO_FATAL_FAILURE(
		ExpectWrittenOnEnter(directory, {"--page"}, directory, ".html", &output));
	EXPECT_EQ(fixture::ReadFile(output).rfind("<!DOCTYPE html>", 0), 0u);
}

// The desktop knows the window by its class (the desktop entry's
// StartupWMClass) and shows the add-on's own icon for it.
TEST_F(LauncherTest, TheWindowNamesItselfAndCarriesTheAddOnsIcon)
{
	if (fixture::FindProgram("xprop").empty())
		GTEST_SKIP() << "xprop is needed to read the window's properties";
	fs::create_directory(fRoot / "Named");
	Launch({fRoot / "Named"});
	std::string window = WaitForWindow("Foldtally");
	ASSERT_FALSE(window.empty()) << "no window; " << fProgram.ErrorOutput();
	fixture::ProcessResult properties =
		fixture::RunProcessWith(fEnvironment, {"xprop", "-id", window, "WM_CLASS", "_NET_WM_ICON"});
	EXPECT_NE(properties.out.find("WM_CLASS(STRING) = \"foldtally\", \"Foldtally\""),
		std::string::npos)
		<< properties.out;
	// xprop draws each icon of the property under a heading with its size.
	EXPECT_NE(properties.out.find("Icon (32 x 32)"), std::string::npos) << properties.out;
	EXPECT_NE(properties.out.find("Icon (16 x 16)"), std::string::npos) << properties.out;
	PressReturn(window);
	ExpectProgramEndsWithSuccess();
}

// A folder spelt with a trailing slash or "." is the folder itself, named
// after its own name rather than "" or ".".
TEST_F(LauncherTest, AFolderSpeltAsItsOwnPathIsListedUnderItsName)
{
	fs::path directory = fRoot / "Beta";
	fs::create_directory(directory);
	fixture::WriteFile(directory / "only.txt", "x");
	for (const char* spelling : {"/", "/."}) {
		SCOPED_TRACE(spelling);
		ExpectListingOnEnter(directory.string() + spelling, directory);
		for (const std::string& listing : ListingsInHome())
			fs::remove(fHome / listing);
		fEditor.Reset();
	}
}

TEST_F(LauncherTest, TwoFoldersGiveTheOneDirectoryAlert)
{
	fs::create_directory(fRoot / "first");
	fs::create_directory(fRoot / "second");

	ExpectRefusal({fRoot / "first", fRoot / "second"}, "One Directory");
}

TEST_F(LauncherTest, TheAddOnFileRunOnItsOwnOnlyShowsItsAlert)
{
	ASSERT_TRUE(fProgram.Start({FOLDTALLY_STAGED_ADDON}, fEnvironment));
	std::string alert = WaitForWindow("Alert");
	ASSERT_FALSE(alert.empty()) << "no alert; " << fProgram.ErrorOutput();
	EXPECT_TRUE(FindWindows("Foldtally").empty());
	PressReturn(alert);
	ExpectProgramEndsWithSuccess();
}

TEST_F(LauncherTest, AnAddOnThatCannotBeLoadedIsReported)
{
	fs::path prefix = fRoot / "prefix";
	fs::copy(FOLDTALLY_STAGE_DIR, prefix,
		fs::copy_options::recursive | fs::copy_options::copy_symlinks);
	fs::path relativeAddOn =
		fs::path(FOLDTALLY_STAGED_ADDON).lexically_relative(FOLDTALLY_STAGE_DIR);
	fs::remove(prefix / relativeAddOn);
	fs::path launcher =
		prefix / fs::path(FOLDTALLY_STAGED_LAUNCHER).lexically_relative(FOLDTALLY_STAGE_DIR);
	fs::create_directory(fRoot / "folder");

	fixture::ProcessResult result =
		fixture::RunProcessWith(fEnvironment, {launcher.string(), (fRoot / "folder").string()});
	EXPECT_NE(result.exitCode, 0);
	EXPECT_NE(result.err.find("cannot load the add-on"), std::string::npos) << result.err;
	EXPECT_NE(result.err.find((prefix / relativeAddOn).string()), std::string::npos) << result.err;
}

// Links are followed to the directory they lead to, which names the file.
class LinkChainTest : public LauncherTest, public ::testing::WithParamInterface<int> {};

TEST_P(LinkChainTest, OpensTheWindowForTheDirectoryAtTheEnd)
{
	fs::path target = fRoot / "Target";
	fs::create_directories(target / "sub");
	fixture::WriteFile(target / "file", "x");
	fs::path links = fRoot / "links";
	fs::create_directory(links);
	fs::create_symlink(target, links / "toTarget");

	ExpectListingOnEnter(MakeLinkChain(links, links / "toTarget", GetParam() - 1), target);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LinkChainTest, ::testing::Values(1, 2, 40),
	[](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Links"; });

struct RefusedSelection {
	const char* name;
	// Builds the entry to select in the given folder.
	std::function<fs::path(const fs::path& folder)> make;
};

void PrintTo(const RefusedSelection& selection, std::ostream* stream)
{
	*stream << selection.name;
}

class RefusalTest : public LauncherTest, public ::testing::WithParamInterface<RefusedSelection> {};

TEST_P(RefusalTest, GivesTheDirectoryAlert)
{
	fs::path folder = fRoot / "selection";
	fs::create_directory(folder);
	ExpectRefusal({GetParam().make(folder)}, "Directory");
}

const RefusedSelection kRefusedSelections[] = {
	{"AFile",
		[](const fs::path& folder) {
			fixture::WriteFile(folder / "plain.txt", "text");
			return folder / "plain.txt";
		}},
	{"ADanglingLink",
		[](const fs::path& folder) {
			fs::create_symlink("nowhere", folder / "dangling");
			return folder / "dangling";
		}},
	{"ALoopOfLinks",
		[](const fs::path& folder) {
			fs::create_symlink("second", folder / "first");
			fs::create_symlink("first", folder / "second");
			return folder / "first";
		}},
	{"AChainOfLinksToAFile",
		[](const fs::path& folder) {
			fixture::WriteFile(folder / "plain.txt", "text");
			return MakeLinkChain(folder, folder / "plain.txt", 3);
		}},
	{"AChainOfMoreLinksThanAreFollowed",
		[](const fs::path& folder) {
			fs::create_directory(folder / "Target");
			return MakeLinkChain(folder, folder / "Target", 41);
		}},
};

INSTANTIATE_TEST_SUITE_P(Selections, RefusalTest, ::testing::ValuesIn(kRefusedSelections),
	[](const ::testing::TestParamInfo<RefusedSelection>& info) { return info.param.name; });

TEST(LauncherCommandLine, AnswersHelpAndVersion)
{
	fixture::ProcessResult help = fixture::RunProcess({FOLDTALLY_STAGED_LAUNCHER, "--help"});
	EXPECT_EQ(help.exitCode, 0);
	EXPECT_EQ(help.out.rfind("Usage: foldtally", 0), 0u) << help.out;
	fixture::ProcessResult version = fixture::RunProcess({FOLDTALLY_STAGED_LAUNCHER, "--version"});
	EXPECT_EQ(version.exitCode, 0);
	EXPECT_EQ(version.out, "foldtally " FOLDTALLY_VERSION "\n");
}

TEST(LauncherCommandLine, WithoutAFolderShowsUsage)
{
	fixture::ProcessResult result = fixture::RunProcess({FOLDTALLY_STAGED_LAUNCHER});
	EXPECT_EQ(result.exitCode, 2);
	EXPECT_NE(result.err.find("Usage: foldtally"), std::string::npos);
}

TEST(LauncherCommandLine, WithoutADisplaySaysSo)
{
	struct Case {
		const char* display;
		const char* message;
	};
	const Case cases[] = {
		{nullptr, "DISPLAY is not set"},
		{"", "DISPLAY is not set"},
		{":9999", "cannot open display \":9999\""},
	};
	for (const Case& test : cases) {
		fixture::Environment environment;
		if (test.display != nullptr)
			environment.Set("DISPLAY", test.display);
		else
			environment.Unset("DISPLAY");
		fixture::ProcessResult result =
			fixture::RunProcessWith(environment, {FOLDTALLY_STAGED_LAUNCHER, "/"});
		EXPECT_EQ(result.exitCode, 1) << test.message;
		EXPECT_NE(result.err.find(test.message), std::string::npos) << result.err;
	}
}

// A folder that cannot be looked up is named with the reason, on the error
// output and, with a display, in an alert; the status is 1.
TEST_F(LauncherTest, AFolderThatCannotBeLookedUpGivesAnAlertAndFails)
{
	fs::path missing = fRoot / "missing";
	Launch({missing});
	std::string alert = WaitForWindow("Folder");
	ASSERT_FALSE(alert.empty()) << "no \"Folder\" alert; " << fProgram.ErrorOutput();
	EXPECT_TRUE(FindWindows("Foldtally").empty());
	PressReturn(alert);
	std::optional<int> status = fProgram.WaitForExit(kExitTimeout);
	ASSERT_TRUE(status.has_value()) << "still running after the alert was dismissed";
	EXPECT_EQ(*status, 1);
	EXPECT_EQ(fProgram.ErrorOutput(),
		"foldtally: cannot look up '" + missing.string() + "': No such file or directory\n");
	EXPECT_TRUE(ListingsInHome().empty());
}
