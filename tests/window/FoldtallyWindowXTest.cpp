// The options window on a real X server (a private Xvfb without a window
// manager): where it opens, what it shows, and how it answers the keyboard,
// the mouse and the close box.

#include <atomic>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <Alert.h>
#include <CheckBox.h>
#include <Control.h>
#include <StringView.h>
#include <Entry.h>
#include <OS.h>
#include <TextControl.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "ChildProcess.h"
#include "DirectoryGate.h"
#include "FixtureTree.h"
#include "FoldtallyWindow.h"
#include "InterfaceTestHooks.h"
#include "ListingJob.h"
#include "OutputPath.h"
#include "ScopedVariable.h"
#include "ListingHistory.h"
#include "WindowFixture.h"
#include "XWindows.h"
#include "XvfbServer.h"

namespace {

using namespace windowtest;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
// (1023 / 2 - 225, 767 / 2 - 90) = (286.5, 293.5), on whole pixels.
constexpr int kWindowLeft = 287;
constexpr int kWindowTop = 294;

class FoldtallyWindowXTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (const char* tool : {"xdotool", "import"}) {
			if (fixture::FindProgram(tool).empty())
				GTEST_SKIP() << tool << " is not installed";
		}
		std::string problem;
		if (!StartServer(&problem))
			GTEST_SKIP() << "no X server for the test: " << problem;
		fixture::BuildTree(fTree.Path(), "one.txt = 1\ntwo/\n");
		fOutput = fOutputFolder / "listing.txt";
	}

	// Opens the window as the add-on does, with fOutput as the proposed
	// path, and waits until it is on screen.
	void Open(FoldtallyWindow* window, const std::string& output)
	{
		window->fEntry = BEntry(fTree.Path().c_str());
		window->Lock();
		window->fOutputPath->SetText((output + "\n").c_str());
		window->Unlock();
		window->Show();
		fThread = window->Thread();
		fWindowId = WaitForWindow("Foldtally", 10);
		ASSERT_NE(fWindowId, 0u) << "the window did not show";
	}

	void WaitForWindowThread()
	{
		status_t exitValue;
		ASSERT_EQ(wait_for_thread(fThread, &exitValue), B_OK);
	}

	// Closes the window with its close box and waits until its thread has
	// ended.
	void CloseAndWait()
	{
		SendCloseRequest(fWindowId);
		WaitForWindowThread();
	}

	// Lists fTree, a gated tree (MakeGatedTree) held by `gate`, in `window`
	// with the listing not to be shown, and waits until the walk is held:
	// `*progress` is the credit line then.
	void StartGatedListing(fixture::DirectoryGate& gate, FoldtallyWindow* window,
		std::string* progress);

	// Lists fTree in a new window to a path that cannot be written, and
	// takes the screenshot `shotName` of the failure's alert, `*alert` at
	// `*frame`.
	void ShowFailureAlert(const char* shotName, unsigned long* alert, WindowGeometry* frame,
		Screenshot* shot)
	{
		ASSERT_NO_FATAL_FAILURE(
			Open(new FoldtallyWindow(), fOutputFolder / "missing-folder/listing.txt"));
		PressEnter();
		*alert = WaitForWindow("Listing", 10);
		ASSERT_NE(*alert, 0u);
		ASSERT_TRUE(GetWindowGeometry(*alert, frame));
		ASSERT_TRUE(TakeScreenshot(fShots / shotName, shot));
	}

	// xdotool with the pointer resting inside the window, where (without a
	// window manager) the keyboard input goes.
	static void Xdotool(const std::string& arguments)
	{
		fixture::ProcessResult result = fixture::RunProcess({"sh", "-c", "xdotool " + arguments});
		ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
	}

	static void PointAtWindow(int x, int y)
	{
		Xdotool(
			"mousemove " + std::to_string(kWindowLeft + x) + " " + std::to_string(kWindowTop + y));
	}

	// Enter, with the pointer resting on the window's background, away from
	// every control.
	static void PressEnter()
	{
		PointAtWindow(200, 150);
		Xdotool("key Return");
	}

	// Waits, a while at most, until the window has handled `expected`
	// messages: the controls' messages are queued behind the events that
	// caused them, and a close request sent earlier would overtake them.
	static void WaitForMessages(const std::atomic<size_t>& count, size_t expected)
	{
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (count.load() < expected && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}

	// Opens a window that notes the messages it gets, clicks at (x, y) in
	// it and presses `keys` in turn; once it has handled `expected`
	// messages, closes it. Returns what it saw.
	std::vector<SeenMessage> ClickThenKeys(int x, int y, const std::vector<std::string>& keys,
		size_t expected)
	{
		std::vector<SeenMessage> seen;
		std::atomic<size_t> count {0};
		Open(new RecordingWindow(&seen, &count), fOutput);
		// A window that never showed would never close either.
		if (HasFatalFailure())
			return seen;
		PointAtWindow(x, y);
		Xdotool("click 1");
		for (const std::string& key : keys)
			Xdotool("key " + key);
		WaitForMessages(count, expected);
		CloseAndWait();
		return seen;
	}

	// The interface kit keeps its display connection for the life of the
	// process, and Xlib ends a process whose server goes away: the server,
	// started by the first test, stays until the process ends. DISPLAY
	// names it.
	static bool StartServer(std::string* problem)
	{
		static fixture::XvfbServer* server = nullptr;
		if (server == nullptr) {
			auto* started = new fixture::XvfbServer;
			if (!started->Start(kScreenWidth, kScreenHeight)) {
				*problem = started->Error();
				delete started;
				return false;
			}
			server = started;
		}
		setenv("DISPLAY", server->DisplayName().c_str(), 1);
		return true;
	}

	fixture::TempDir fTree {"window-x-tree"};
	fixture::TempDir fOutputFolder {"window-x-output"};
	fixture::TempDir fShots {"window-x-shots"};
	fixture::EditorStandIn fEditor;
	std::string fOutput;
	thread_id fThread = -1;
	unsigned long fWindowId = 0;
};

// Centred, and fixed: a window manager is asked to keep it at its size, so
// it can be neither resized nor zoomed.
TEST_F(FoldtallyWindowXTest, OpensCentredAt451By181AndKeepsThatSize)
{
	ASSERT_NO_FATAL_FAILURE(Open(new FoldtallyWindow(), fOutput));
	WindowGeometry geometry;
	ASSERT_TRUE(GetWindowGeometry(fWindowId, &geometry));
	EXPECT_EQ(geometry.x, kWindowLeft);
	EXPECT_EQ(geometry.y, kWindowTop);
	EXPECT_EQ(geometry.width, 451);
	EXPECT_EQ(geometry.height, 181);
	SizeLimits limits;
	ASSERT_TRUE(GetSizeLimits(fWindowId, &limits)) << "no size limits for a window manager";
	EXPECT_TRUE(limits.smallest == (WindowSize {451, 181}));
	EXPECT_TRUE(limits.largest == (WindowSize {451, 181}));
	CloseAndWait();
}

TEST_F(FoldtallyWindowXTest, IconViewShowsOnlyTheViewColourAroundTheIcon)
{
	ASSERT_NO_FATAL_FAILURE(Open(new FoldtallyWindow(), fOutput));
	Screenshot shot;
	ASSERT_TRUE(TakeScreenshot(fShots / "screen.ppm", &shot));
	// The icon view covers (10, 110) to (330, 142) of the window; only the
	// 32 x 32 square at its origin may show anything but the view colour,
	// and the data box's frame, whose bottom row (from x = 255) lies over
	// the view's top row.
	int wrong = 0;
	for (int y = 110; y <= 142; y++) {
		for (int x = 10; x <= 330; x++) {
			if ((x <= 41 && y <= 141) || (y == 110 && x >= 255))
				continue;
			const unsigned char* pixel = shot.Pixel(kWindowLeft + x, kWindowTop + y);
			if (pixel[0] != 216 || pixel[1] != 216 || pixel[2] != 216) {
				if (wrong++ < 5)
					ADD_FAILURE() << "window pixel (" << x << ", " << y << ") is " << int(pixel[0])
								  << "," << int(pixel[1]) << "," << int(pixel[2]);
			}
		}
	}
	EXPECT_EQ(wrong, 0);
	// The background between the controls is the view colour too.
	for (auto [x, y] : {std::pair {5, 5}, std::pair {445, 5}, std::pair {350, 175}}) {
		const unsigned char* pixel = shot.Pixel(kWindowLeft + x, kWindowTop + y);
		EXPECT_EQ(pixel[0] + pixel[1] * 256 + pixel[2] * 65536, 216 * (1 + 256 + 65536))
			<< "at (" << x << ", " << y << ")";
	}
	CloseAndWait();
}

TEST_F(FoldtallyWindowXTest, EnterRunsGoWhateverHasTheFocus)
{
	ASSERT_NO_FATAL_FAILURE(Open(new FoldtallyWindow(), fOutput));
	// The pointer on the output field, which it clicks into: the focus is
	// then in the text, which leaves Enter alone.
	PointAtWindow(150, 84);
	Xdotool("click 1");
	Xdotool("key Return");
	WaitForWindowThread();
	EXPECT_TRUE(fixture::Exists(fOutput));
	EXPECT_EQ(fEditor.WaitForArguments(5000), std::vector<std::string> {fOutput});
	EXPECT_EQ(fEditor.Starts(), 1);
}

TEST_F(FoldtallyWindowXTest, CloseBoxWritesNothing)
{
	// An opener would be a child of this process until it has logged.
	std::vector<fixture::ChildInfo> before = fixture::ChildrenOfThisProcess();
	ASSERT_NO_FATAL_FAILURE(Open(new FoldtallyWindow(), fOutput));
	ASSERT_TRUE(SendCloseRequest(fWindowId));
	WaitForWindowThread();
	EXPECT_FALSE(fixture::Exists(fOutput));
	fixture::WaitForChildrenToGo(before, 10000);
	EXPECT_EQ(fEditor.Starts(), 0);
}

TEST_F(FoldtallyWindowXTest, ClickingACheckBoxTicksItAndSendsWhatZero)
{
	// The square of "size": the box at (255, 10), the check box at (10, 20)
	// in it.
	std::vector<SeenMessage> seen;
	ASSERT_NO_FATAL_FAILURE(seen = ClickThenKeys(255 + 10 + 7, 10 + 20 + 5, {}, 1));
	ASSERT_FALSE(seen.empty());
	EXPECT_EQ(seen.front().what, 0u);
	EXPECT_EQ(seen.front().values, (std::vector<int32> {1, 0, 1, 1, 0, 0}));
	EXPECT_FALSE(fixture::Exists(fOutput));
}

TEST_F(FoldtallyWindowXTest, TabMovesTheFocusAndSpaceTogglesTheCheckBox)
{
	// The click gives "subdirs" the focus (and unticks it); Tab moves on to
	// "symlinks", which Space then ticks.
	std::vector<SeenMessage> seen;
	ASSERT_NO_FATAL_FAILURE(seen = ClickThenKeys(16, 15, {"Tab", "space"}, 2));
	ASSERT_GE(seen.size(), 2u);
	EXPECT_EQ(seen[0].values, (std::vector<int32> {0, 0, 1, 0, 0, 0}));
	EXPECT_EQ(seen[1].what, 0u);
	EXPECT_EQ(seen[1].values, (std::vector<int32> {0, 1, 1, 0, 0, 0}));
}

// Pixels darker than `level` in every channel in the rectangle of the
// screen; by default, dark ones.
int InkPixels(const Screenshot& shot, int left, int top, int right, int bottom, int level = 128)
{
	int ink = 0;
	for (int y = top; y <= bottom; y++) {
		for (int x = left; x <= right; x++) {
			const unsigned char* pixel = shot.Pixel(x, y);
			if (pixel[0] < level && pixel[1] < level && pixel[2] < level)
				ink++;
		}
	}
	return ink;
}

// The plain font has no CJK glyphs; a font that has them draws them, as
// the file manager draws the same name.
TEST_F(FoldtallyWindowXTest, CjkTextIsDrawnWithAFontThatHasIt)
{
	fixture::ProcessResult list = fixture::RunProcess({"fc-list", ":charset=65e5 672c", "family"});
	const std::string& fonts = list.out;
	if (list.exitCode != 0 || fonts.empty())
		GTEST_SKIP() << "no font with CJK glyphs is installed (fonts-wqy-microhei has them)";
	// Only the CJK characters, at the start of the field: any ink in the
	// field is theirs.
	ASSERT_NO_FATAL_FAILURE(
		Open(new FoldtallyWindow(), "\xe6\x97\xa5\xe6\x9c\xac\xe6\x97\xa5\xe6\x9c\xac"));
	Screenshot shot;
	ASSERT_TRUE(TakeScreenshot(fShots / "cjk.ppm", &shot));
	// The field starts 40 pixels into the control at (10, 75); its frame is
	// a few pixels wide.
	int ink =
		InkPixels(shot, kWindowLeft + 55, kWindowTop + 78, kWindowLeft + 245, kWindowTop + 89);
	EXPECT_GT(ink, 40) << "the glyphs are blank";
	CloseAndWait();
}

// A tree that takes a while to list: many entries, and a folder that the
// gate holds up for as long as the test wants.
void MakeGatedTree(const std::string& root)
{
	fixture::MakeDir(root + "/gate");
	fixture::WriteFile(root + "/gate/inside.txt", "x");
	fixture::MakeLink("gate/inside.txt", root + "/link");
	for (int i = 0; i < 300; i++)
		fixture::WriteFile(root + "/file" + std::to_string(i), "");
}

// The credit line's text, once it has started with `start`; what it is
// when the time is up otherwise.
std::string WaitForCreditLine(FoldtallyWindow* window, const std::string& start)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	std::string text;
	for (;;) {
		window->Lock();
		text = static_cast<BStringView*>(window->FindView("StringView_2"))->Text();
		window->Unlock();
		if (text.rfind(start, 0) == 0 || std::chrono::steady_clock::now() >= deadline)
			return text;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
}

void FoldtallyWindowXTest::StartGatedListing(fixture::DirectoryGate& gate, FoldtallyWindow* window,
	std::string* progress)
{
	ASSERT_NO_FATAL_FAILURE(Open(window, fOutput));
	window->Lock();
	window->fShowBox->SetValue(B_CONTROL_OFF);
	window->Unlock();
	PressEnter();
	ASSERT_TRUE(gate.WaitUntilReached(std::chrono::seconds(20)));
	*progress = WaitForCreditLine(window, "Listing\xe2\x80\xa6 ");
	EXPECT_EQ(progress->rfind("Listing\xe2\x80\xa6 ", 0), 0u) << *progress;
}

TEST_F(FoldtallyWindowXTest, AListingThatTakesAWhileShowsItsProgressWithTheControlsDisabled)
{
	MakeGatedTree(fTree.Path());
	fixture::DirectoryGate gate("gate");
	FoldtallyWindow* window = new FoldtallyWindow();
	std::string progress;
	ASSERT_NO_FATAL_FAILURE(StartGatedListing(gate, window, &progress));
	EXPECT_EQ(progress.find(" entr"), progress.rfind(' ')) << progress;
	window->Lock();
	for (const char* name :
		{"subdirs", "symlinks", "show", "size", "createtime", "modifiedtime", "output_path", "go"})
		EXPECT_FALSE(static_cast<BControl*>(window->FindView(name))->IsEnabled()) << name;
	window->Unlock();
	// A click on a disabled check box changes nothing: links stay out.
	PointAtWindow(16, 35);
	Xdotool("click 1");
	Screenshot shot;
	ASSERT_TRUE(TakeScreenshot(fShots / "progress.ppm", &shot));
	EXPECT_GT(
		InkPixels(shot, kWindowLeft + 10, kWindowTop + 150, kWindowLeft + 310, kWindowTop + 170),
		20)
		<< "no progress text on screen";
	// The label "Output :" is greyed whole: no letter of it is drawn outside
	// the control (from x = 10), where greying the control would not reach.
	EXPECT_GT(
		InkPixels(shot, kWindowLeft + 10, kWindowTop + 72, kWindowLeft + 49, kWindowTop + 92, 200),
		20)
		<< "no label";
	EXPECT_EQ(InkPixels(shot, kWindowLeft, kWindowTop + 72, kWindowLeft + 49, kWindowTop + 92, 100),
		0)
		<< "a part of the label is still black";
	EXPECT_EQ(InkPixels(shot, kWindowLeft, kWindowTop + 72, kWindowLeft + 9, kWindowTop + 92, 200),
		0)
		<< "the label starts outside the control";

	gate.Release();
	WaitForWindowThread();
	EXPECT_EQ(fixture::ReadFile(fOutput),
		BuildListing(BEntry(fTree.Path().c_str()), ListingOptions {}));
}

// A folder listed before: the progress says of about how many entries,
// from the count that the last listing kept in the user's cache folder; and
// this listing keeps its own count for the next.
TEST_F(FoldtallyWindowXTest, AFolderListedBeforeShowsHowFarTheListingIs)
{
	fixture::TempDir cache {"window-x-cache"};
	fixture::ScopedVariable scopedCache("XDG_CACHE_HOME", cache.Path());
	MakeGatedTree(fTree.Path());
	RememberListing(fTree.Path(), ListingOptions {}, {1000, 3000, 1700000000});
	fixture::DirectoryGate gate("gate");
	FoldtallyWindow* window = new FoldtallyWindow();
	std::string progress;
	ASSERT_NO_FATAL_FAILURE(StartGatedListing(gate, window, &progress));
	EXPECT_NE(progress.find(" of about 1,000 entries"), std::string::npos) << progress;
	gate.Release();
	WaitForWindowThread();

	size_t lines = 0;
	for (char c : fixture::ReadFile(fOutput))
		lines += c == '\n' ? 1 : 0;
	EarlierListing kept;
	ASSERT_TRUE(FindEarlierListing(fTree.Path(), ListingOptions {}, &kept));
	EXPECT_EQ(kept.entries, static_cast<int64>(lines));
}

struct CancelCase {
	const char* how;
	bool fileWasThere;
};

// Closing the window while the listing runs stops it: the window goes at
// once, no listing and no editor is left, and a file that was there gets
// its old bytes back.
TEST_F(FoldtallyWindowXTest, TheCloseBoxOrEscapeCancelsARunningListing)
{
	// An opener would be a child of this process until it has logged.
	std::vector<fixture::ChildInfo> before = fixture::ChildrenOfThisProcess();
	MakeGatedTree(fTree.Path());
	const CancelCase cases[] = {{"close box", false}, {"Escape", true}};
	for (const CancelCase& test : cases) {
		SCOPED_TRACE(test.how);
		if (test.fileWasThere)
			fixture::WriteFile(fOutput, "an older listing\n");
		fixture::DirectoryGate gate("gate");
		ASSERT_NO_FATAL_FAILURE(Open(new FoldtallyWindow(), fOutput));
		PressEnter();
		ASSERT_TRUE(gate.WaitUntilReached(std::chrono::seconds(20)));
		if (std::string(test.how) == "Escape")
			Xdotool("key Escape");
		else
			ASSERT_TRUE(SendCloseRequest(fWindowId));
		EXPECT_TRUE(WaitForWindowGone(fWindowId, 10)) << "the window stays";
		gate.Release();
		WaitForWindowThread();
		if (test.fileWasThere)
			EXPECT_EQ(fixture::ReadFile(fOutput), "an older listing\n");
		else
			EXPECT_FALSE(fixture::Exists(fOutput));
	}
	// An editor would have been started before the job ended, and so before
	// the window quit.
	fixture::WaitForChildrenToGo(before, 10000);
	EXPECT_EQ(fEditor.Starts(), 0);
}

// The focus goes round: Shift+Tab from the first control reaches the last
// one (in the data box), and Tab from there the first again.
TEST_F(FoldtallyWindowXTest, TabAndShiftTabWrapAroundTheControls)
{
	std::vector<SeenMessage> seen;
	ASSERT_NO_FATAL_FAILURE(
		seen = ClickThenKeys(16, 15, {"shift+Tab", "space", "Tab", "space"}, 3));
	ASSERT_GE(seen.size(), 3u);
	EXPECT_EQ(seen[0].values, (std::vector<int32> {0, 0, 1, 0, 0, 0}));
	EXPECT_EQ(seen[1].values, (std::vector<int32> {0, 0, 1, 0, 0, 1})) << "last control";
	EXPECT_EQ(seen[2].values, (std::vector<int32> {1, 0, 1, 0, 0, 1})) << "first control";
}

// A second chance: after the alert the window is still there, with its
// choices, the path selected in a focused field; typing replaces it.
TEST_F(FoldtallyWindowXTest, AFailedPathCanBeCorrectedInTheSameWindow)
{
	std::string unwritable = fOutputFolder / "missing-folder/listing.txt";
	FoldtallyWindow* window = new FoldtallyWindow();
	ASSERT_NO_FATAL_FAILURE(Open(window, unwritable));
	window->Lock();
	window->fSizeBox->SetValue(B_CONTROL_ON);
	window->Unlock();
	PressEnter();
	unsigned long alert = WaitForWindow("Listing", 10);
	ASSERT_NE(alert, 0u) << "no alert about the failed listing";
	Xdotool("key Return");
	// The window's thread goes on after the alert; the field takes what
	// is typed.
	Xdotool("type --delay 20 '" + fOutput + "'");
	Xdotool("key Return");
	WaitForWindowThread();
	EXPECT_FALSE(fixture::Exists(unwritable));
	ASSERT_TRUE(fixture::Exists(fOutput));
	ListingOptions options;
	options.size = true;
	EXPECT_EQ(fixture::ReadFile(fOutput), BuildListing(BEntry(fTree.Path().c_str()), options));
	EXPECT_EQ(fEditor.WaitForArguments(5000), std::vector<std::string> {fOutput});
	EXPECT_EQ(fEditor.Starts(), 1);
}

bool IsColour(const unsigned char* pixel, int grey)
{
	return pixel[0] == grey && pixel[1] == grey && pixel[2] == grey;
}

// The pixels of the alert's sign, 32 pixels square at (18, 6), that are
// mostly yellow and mostly blue.
struct SignColours {
	int yellow = 0;
	int blue = 0;
};

SignColours SignOf(const Screenshot& shot, const WindowGeometry& frame)
{
	SignColours colours;
	for (int y = frame.y + 6; y < frame.y + 38; y++) {
		for (int x = frame.x + 18; x < frame.x + 50; x++) {
			const unsigned char* pixel = shot.Pixel(x, y);
			colours.yellow += pixel[0] > 200 && pixel[1] > 150 && pixel[2] < 80 ? 1 : 0;
			colours.blue += pixel[2] > 120 && pixel[0] < 100 ? 1 : 0;
		}
	}
	return colours;
}

// A listing that could not be written is a failure: its alert shows the
// warning sign. A selection that is refused keeps the information sign.
TEST_F(FoldtallyWindowXTest, AFailureShowsTheWarningSignARefusalTheInformationOne)
{
	unsigned long alert = 0;
	WindowGeometry frame;
	Screenshot shot;
	ASSERT_NO_FATAL_FAILURE(ShowFailureAlert("failure.ppm", &alert, &frame, &shot));
	SignColours failure = SignOf(shot, frame);
	EXPECT_GT(failure.yellow, 100);
	EXPECT_EQ(failure.blue, 0);
	Xdotool("key Return");
	ASSERT_TRUE(WaitForWindowGone(alert, 10));

	std::thread caller([] {
		(new BAlert("Directory", "You must select a directory", "Oups...", nullptr, nullptr,
			 B_WIDTH_FIXED, B_INFO_ALERT))
			->Go();
	});
	unsigned long refusal = WaitForWindow("Directory", 10);
	bool shown = refusal != 0 && GetWindowGeometry(refusal, &frame)
		&& TakeScreenshot(fShots / "refusal.ppm", &shot);
	if (refusal != 0) {
		PointAtWindow(frame.x - kWindowLeft + frame.width / 2,
			frame.y - kWindowTop + frame.height / 2);
		Xdotool("key Return");
	}
	caller.join();
	// The window stayed for a second chance: closed, it ends its thread.
	CloseAndWait();
	ASSERT_TRUE(shown);
	SignColours information = SignOf(shot, frame);
	EXPECT_GT(information.blue, 100);
	EXPECT_EQ(information.yellow, 0);
}

// An alert is painted whole where it lies, its stripe from top to bottom
// and its lowest rows in its grey, and once dismissed nothing of it stays
// on the window below.
TEST_F(FoldtallyWindowXTest, AnAlertIsPaintedWholeAndLeavesNothingBehind)
{
	unsigned long alert = 0;
	WindowGeometry frame;
	Screenshot shown;
	ASSERT_NO_FATAL_FAILURE(ShowFailureAlert("alert.ppm", &alert, &frame, &shown));
	int wrong = 0;
	for (int y = frame.y; y < frame.y + frame.height; y++)
		wrong += IsColour(shown.Pixel(frame.x + 5, y), 200) ? 0 : 1;
	for (int x = frame.x + 30; x < frame.x + frame.width; x++)
		wrong += IsColour(shown.Pixel(x, frame.y + frame.height - 3), 216) ? 0 : 1;
	EXPECT_EQ(wrong, 0) << "parts of the alert are not painted";

	Xdotool("key Return");
	ASSERT_TRUE(WaitForWindowGone(alert, 10));
	// The window below shows its own grey again where the stripe was.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	int left = 0;
	do {
		Screenshot after;
		ASSERT_TRUE(TakeScreenshot(fShots / "after.ppm", &after));
		left = 0;
		for (int y = std::max(frame.y, kWindowTop); y < frame.y + frame.height; y++)
			left += IsColour(after.Pixel(frame.x + 5, y), 200) ? 1 : 0;
	} while (left > 0 && std::chrono::steady_clock::now() < deadline);
	EXPECT_EQ(left, 0) << "the alert's stripe is left on the window";
	CloseAndWait();
}

TEST_F(FoldtallyWindowXTest, TypedPathsAreTakenFromTheHomeFolderNotTheWorkingFolder)
{
	fixture::TempDir home {"window-x-home"};
	fixture::MakeDir(home / "sub");
	fixture::ScopedVariable scopedHome("HOME", home.Path());
	const std::pair<const char*, const char*> cases[] = {
		{"~/tilde.txt", "tilde.txt"},
		{"relative.txt", "relative.txt"},
		{"sub/nested.txt", "sub/nested.txt"},
	};
	for (const auto& [typed, inHome] : cases) {
		SCOPED_TRACE(typed);
		ASSERT_NO_FATAL_FAILURE(Open(new FoldtallyWindow(), typed));
		PressEnter();
		WaitForWindowThread();
		EXPECT_TRUE(fixture::Exists(home / inHome));
		EXPECT_FALSE(fixture::Exists(typed)) << "written into the working folder";
	}
}

TEST_F(FoldtallyWindowXTest, AFolderWithA250ByteNameListsUnderAShortenedName)
{
	fixture::TempDir home {"window-x-home"};
	fixture::ScopedVariable scopedHome("HOME", home.Path());
	// 125 two-byte characters: the cut falls between two of them.
	std::string name;
	for (int i = 0; i < 125; i++)
		name += "\xc3\xa9";
	std::string folder = fTree / name;
	fixture::MakeDir(folder);
	fixture::WriteFile(folder + "/inside.txt", "x");

	FoldtallyWindow* window = new FoldtallyWindow();
	ASSERT_NO_FATAL_FAILURE(
		Open(window, ProposedOutputPath(BEntry(folder.c_str()), time(nullptr))));
	window->Lock();
	window->fEntry = BEntry(folder.c_str());
	window->Unlock();
	PressEnter();
	WaitForWindowThread();
	std::vector<std::string> written;
	for (const std::string& entry : fixture::ReadDirOrder(home.Path())) {
		if (entry.rfind("listing.", 0) == 0)
			written.push_back(entry);
	}
	ASSERT_EQ(written.size(), 1u) << ::testing::PrintToString(fixture::ReadDirOrder(home.Path()));
	EXPECT_LE(written[0].size(), 255u);
	EXPECT_NE(written[0].find("\xe2\x80\xa6]@"), std::string::npos) << written[0];
	EXPECT_EQ(fixture::ReadFile(home / written[0]), "inside.txt\n");
}

// Sets the X resources of the server's screen, as xrdb does; the layer
// reads Xft.dpi from them.
void SetXResources(const std::string& resources)
{
	Display* display = XOpenDisplay(nullptr);
	ASSERT_NE(display, nullptr);
	XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
		PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
		static_cast<int>(resources.size()));
	XCloseDisplay(display);
	BPrivate::ForgetDisplayScaleForTesting();
}

// The first and last rows in the rectangle that hold a dark pixel: the
// height of the text drawn there.
int InkHeight(const Screenshot& shot, int left, int top, int right, int bottom)
{
	int first = -1;
	int last = -1;
	for (int y = top; y <= bottom; y++) {
		for (int x = left; x <= right; x++) {
			if (shot.Pixel(x, y)[0] < 100) {
				if (first < 0)
					first = y;
				last = y;
				break;
			}
		}
	}
	return first < 0 ? 0 : last - first + 1;
}

TEST_F(FoldtallyWindowXTest, At192DpiTheWindowAndItsTextAreTwiceAsLarge)
{
	// The credit line lies at (10, 155) to (310, 165) of the window.
	ASSERT_NO_FATAL_FAILURE(Open(new FoldtallyWindow(), fOutput));
	Screenshot plain;
	ASSERT_TRUE(TakeScreenshot(fShots / "plain.ppm", &plain));
	int plainHeight =
		InkHeight(plain, kWindowLeft + 10, kWindowTop + 148, kWindowLeft + 310, kWindowTop + 172);
	CloseAndWait();

	SetXResources("Xft.dpi:\t192\n");
	ASSERT_NO_FATAL_FAILURE(Open(new FoldtallyWindow(), fOutput));
	WindowGeometry geometry;
	ASSERT_TRUE(GetWindowGeometry(fWindowId, &geometry));
	// Centred on the 512 x 384 screen of the platform's coordinates, at
	// (31, 102), then scaled.
	EXPECT_EQ(geometry.x, 62);
	EXPECT_EQ(geometry.y, 204);
	EXPECT_EQ(geometry.width, 902);
	EXPECT_EQ(geometry.height, 362);
	Screenshot scaled;
	ASSERT_TRUE(TakeScreenshot(fShots / "scaled.ppm", &scaled));
	int scaledHeight =
		InkHeight(scaled, geometry.x + 20, geometry.y + 296, geometry.x + 620, geometry.y + 344);
	CloseAndWait();
	SetXResources("");

	ASSERT_GT(plainHeight, 5);
	EXPECT_GE(scaledHeight, plainHeight * 17 / 10);
	EXPECT_LE(scaledHeight, plainHeight * 23 / 10);
}

// The pixels of a horizontal run of the screen, from `left` to `right`, that
// are not `grey`.
int OtherThanGrey(const Screenshot& shot, int left, int right, int y, int grey)
{
	int other = 0;
	for (int x = left; x <= right; x++)
		other += IsColour(shot.Pixel(x, y), grey) ? 0 : 1;
	return other;
}

// The data box's etched frame, at (255, 10) to (440, 110): its bottom
// shadow and highlight lines reach across the whole box, also where the
// icon view lies under the box's last row. The highlight, one pixel right
// of and below the shadow, runs from x = 256 to 440 on row 110; the
// shadow, on row 109, from the highlight's left line to x = 439.
TEST_F(FoldtallyWindowXTest, TheDataBoxBottomLinesSpanItsWholeWidthAt96And192Dpi)
{
	for (int scale : {1, 2}) {
		SCOPED_TRACE(std::to_string(96 * scale) + " dpi");
		SetXResources(scale == 1 ? "" : "Xft.dpi:\t192\n");
		ASSERT_NO_FATAL_FAILURE(Open(new FoldtallyWindow(), fOutput));
		WindowGeometry window;
		ASSERT_TRUE(GetWindowGeometry(fWindowId, &window));
		Screenshot shot;
		ASSERT_TRUE(TakeScreenshot(fShots / "box.ppm", &shot));
		CloseAndWait();
		// Each pixel of the platform is a square of scale x scale pixels.
		int left = window.x;
		int top = window.y;
		for (int row = 0; row < scale; row++) {
			EXPECT_EQ(OtherThanGrey(shot, left + 257 * scale, left + 440 * scale - 1,
						  top + 109 * scale + row, 152),
				0)
				<< "shadow line";
			EXPECT_EQ(OtherThanGrey(shot, left + 256 * scale, left + 441 * scale - 1,
						  top + 110 * scale + row, 255),
				0)
				<< "highlight line";
		}
	}
	SetXResources("");
}

// The rows of the rectangle holding ink, in runs: the lines of a text.
std::vector<std::pair<int, int>> InkRows(const Screenshot& shot, int left, int top, int right,
	int bottom)
{
	std::vector<std::pair<int, int>> lines;
	bool inLine = false;
	for (int y = top; y <= bottom; y++) {
		bool ink = InkPixels(shot, left, y, right, y) > 0;
		if (ink && !inLine)
			lines.push_back({y, y});
		if (ink)
			lines.back().second = y;
		inLine = ink;
	}
	return lines;
}

// The runs of ink down column `x`, from `top` to `bottom`: two for a colon,
// one for a letter's stem.
int InkRunsDown(const Screenshot& shot, int x, int top, int bottom)
{
	int runs = 0;
	bool inRun = false;
	for (int y = top; y <= bottom; y++) {
		bool ink = InkPixels(shot, x, y, x, y) > 0;
		runs += ink && !inRun ? 1 : 0;
		inRun = ink;
	}
	return runs;
}

// The first (or, `fromRight`, the last) column of the rectangle with ink;
// -1 when there is none.
int InkColumn(const Screenshot& shot, int left, int top, int right, int bottom, bool fromRight)
{
	for (int i = 0; i <= right - left; i++) {
		int x = fromRight ? right - i : left + i;
		if (InkPixels(shot, x, top, x, bottom) > 0)
			return x;
	}
	return -1;
}

// What an alert shows of the colon that ends its text: whether the first
// line ends with it, and whether it is the next line.
struct ColonSeen {
	bool endsFirstLine = false;
	bool isNextLine = false;
};

class AlertWrapTest : public FoldtallyWindowXTest {
protected:
	// Shows an alert of `count` letters l and a colon at the scale set, and
	// looks at its text: the alert's text starts 60 pixels in and 10 down,
	// its buttons take the last 34. The text is one line while it fits,
	// else the colon goes on the next line, alone.
	ColonSeen Show(int count, int scale)
	{
		std::string text = std::string(count, 'l') + ":";
		std::thread caller([&text] {
			(new BAlert("Wrapped", text.c_str(), "OK", nullptr, nullptr, B_WIDTH_FIXED,
				 B_INFO_ALERT))
				->Go();
		});
		ColonSeen seen;
		unsigned long alert = WaitForWindow("Wrapped", 10);
		WindowGeometry frame;
		Screenshot shot;
		bool shown = alert != 0 && GetWindowGeometry(alert, &frame)
			&& TakeScreenshot(fShots / "wrapped.ppm", &shot);
		if (alert != 0) {
			Xdotool("mousemove " + std::to_string(frame.x + frame.width / 2) + " "
				+ std::to_string(frame.y + frame.height / 2));
			Xdotool("key Return");
		}
		caller.join();
		EXPECT_TRUE(shown) << "no alert to look at";
		if (!shown)
			return seen;
		int left = frame.x + 55 * scale;
		int right = frame.x + frame.width - 1;
		int bottom = frame.y + frame.height - 36 * scale;
		// The first line is the first run of rows with ink: the letters are
		// as tall as the line's ink, the colon lies within them.
		std::vector<std::pair<int, int>> rows = InkRows(shot, left, frame.y, right, bottom);
		EXPECT_FALSE(rows.empty()) << count << " l";
		if (rows.empty())
			return seen;
		auto [top, lineBottom] = rows.front();
		int last = InkColumn(shot, left, top, right, lineBottom, true);
		seen.endsFirstLine = InkRunsDown(shot, last, top, lineBottom) == 2;
		int first = InkColumn(shot, left, lineBottom + 1, right, bottom, false);
		seen.isNextLine = first >= 0 && InkRunsDown(shot, first, lineBottom + 1, bottom) == 2;
		return seen;
	}
};

// A line that just fits the alert is drawn whole: the colon that ends it
// is seen at the end of the first line as long as the line holds it, and
// on the next line once it does not; never on neither. The number of
// letters before it is found by halving, since how wide they are is the
// font's.
TEST_F(AlertWrapTest, TheLastCharacterOfAFullLineIsDrawnAt96And192Dpi)
{
	for (int scale : {1, 2}) {
		SCOPED_TRACE(std::to_string(96 * scale) + " dpi");
		SetXResources(scale == 1 ? "" : "Xft.dpi:\t192\n");
		// The colon ends the first line with `low` letters, not with `high`.
		int low = 1;
		int high = 400;
		ColonSeen atLow = Show(low, scale);
		ASSERT_TRUE(atLow.endsFirstLine) << "a short line does not end with its colon";
		while (high - low > 1) {
			int middle = (low + high) / 2;
			if (Show(middle, scale).endsFirstLine)
				low = middle;
			else
				high = middle;
		}
		ColonSeen atHigh = Show(high, scale);
		EXPECT_TRUE(atHigh.isNextLine)
			<< "with " << high << " letters the colon is on neither line";
	}
	SetXResources("");
}

TEST_F(FoldtallyWindowXTest, AlertGoReturnsWhenEnterDismissesIt)
{
	int32 result = -2;
	std::thread caller([&result] {
		result = (new BAlert("Alert",
					  "This application is a Tracker Add-on, you can't launch it "
					  "this way.",
					  "Oups...", nullptr, nullptr, B_WIDTH_FIXED, B_INFO_ALERT))
					 ->Go();
	});
	unsigned long alert = WaitForWindow("Alert", 10);
	EXPECT_NE(alert, 0u);
	PointAtWindow(200, 0);
	Xdotool("key Return");
	caller.join();
	EXPECT_EQ(result, 0);
}

} // namespace
