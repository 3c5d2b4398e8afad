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
#include <Entry.h>
#include <OS.h>
#include <TextControl.h>

#include "ChildProcess.h"
#include "FixtureTree.h"
#include "FoldtallyWindow.h"
#include "WindowFixture.h"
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
			if (!HaveProgram(tool))
				GTEST_SKIP() << tool << " is not installed";
		}
		if (!fServer.Start(kScreenWidth, kScreenHeight))
			GTEST_SKIP() << "no X server for the test: " << fServer.Error();
		setenv("DISPLAY", fServer.DisplayName().c_str(), 1);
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

	// xdotool with the pointer resting inside the window, where (without a
	// window manager) the keyboard input goes.
	static void Xdotool(const std::string& arguments)
	{
		int status = 0;
		std::string output = RunCommand("xdotool " + arguments + " 2>&1", &status);
		ASSERT_EQ(status, 0) << output;
	}

	static void PointAtWindow(int x, int y)
	{
		Xdotool("mousemove " + std::to_string(kWindowLeft + x) + " " +
		        std::to_string(kWindowTop + y));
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


	std::vector<std::string> WaitForOpenerCalls(size_t count)
	{
		for (int i = 0; i < 100 && fOpener.Calls().size() < count; i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		return fOpener.Calls();
	}

	XvfbServer fServer;
	fixture::TempDir fTree{"window-x-tree"};
	fixture::TempDir fOutputFolder{"window-x-output"};
	fixture::TempDir fOpenerFolder{"window-x-opener"};
	fixture::TempDir fShots{"window-x-shots"};
	FakeOpener fOpener{fOpenerFolder.Path()};
	std::string fOutput;
	thread_id fThread = -1;
	unsigned long fWindowId = 0;
};

TEST_F(FoldtallyWindowXTest, OpensCentredAt451By181)
{
	Open(new FoldtallyWindow(), fOutput);
	WindowGeometry geometry;
	ASSERT_TRUE(GetWindowGeometry(fWindowId, &geometry));
	EXPECT_EQ(geometry.x, kWindowLeft);
	EXPECT_EQ(geometry.y, kWindowTop);
	EXPECT_EQ(geometry.width, 451);
	EXPECT_EQ(geometry.height, 181);
	SendCloseRequest(fWindowId);
	WaitForWindowThread();
}

TEST_F(FoldtallyWindowXTest, IconViewShowsOnlyTheViewColourAroundTheIcon)
{
	Open(new FoldtallyWindow(), fOutput);
	Screenshot shot;
	ASSERT_TRUE(TakeScreenshot(fShots / "screen.ppm", &shot));
	// The icon view covers (10, 110) to (330, 142) of the window; only the
	// 32 x 32 square at its origin may show anything but the view colour.
	int wrong = 0;
	for (int y = 110; y <= 142; y++) {
		for (int x = 10; x <= 330; x++) {
			if (x <= 41 && y <= 141)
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
	for (auto [x, y] : {std::pair{5, 5}, std::pair{445, 5}, std::pair{350, 175}}) {
		const unsigned char* pixel = shot.Pixel(kWindowLeft + x, kWindowTop + y);
		EXPECT_EQ(pixel[0] + pixel[1] * 256 + pixel[2] * 65536, 216 * (1 + 256 + 65536))
		    << "at (" << x << ", " << y << ")";
	}
	SendCloseRequest(fWindowId);
	WaitForWindowThread();
}

TEST_F(FoldtallyWindowXTest, EnterRunsGoWhateverHasTheFocus)
{
	Open(new FoldtallyWindow(), fOutput);
	// The pointer on the output field, which it clicks into: the focus is
	// then in the text, which leaves Enter alone.
	PointAtWindow(150, 84);
	Xdotool("click 1");
	Xdotool("key Return");
	WaitForWindowThread();
	EXPECT_TRUE(fixture::Exists(fOutput));
	EXPECT_EQ(WaitForOpenerCalls(1), std::vector<std::string>{fOutput});
}

TEST_F(FoldtallyWindowXTest, CloseBoxWritesNothing)
{
	// An opener would be a child of this process until it has logged.
	std::vector<fixture::ChildInfo> before = fixture::ChildrenOfThisProcess();
	Open(new FoldtallyWindow(), fOutput);
	ASSERT_TRUE(SendCloseRequest(fWindowId));
	WaitForWindowThread();
	EXPECT_FALSE(fixture::Exists(fOutput));
	fixture::WaitForChildrenToGo(before, 10000);
	EXPECT_TRUE(fOpener.Calls().empty());
}

TEST_F(FoldtallyWindowXTest, ClickingACheckBoxTicksItAndSendsWhatZero)
{
	std::vector<SeenMessage> seen;
	std::atomic<size_t> count {0};
	Open(new RecordingWindow(&seen, &count), fOutput);
	// The square of "size": the box at (255, 10), the check box at (10, 20)
	// in it.
	PointAtWindow(255 + 10 + 7, 10 + 20 + 5);
	Xdotool("click 1");
	WaitForMessages(count, 1);
	SendCloseRequest(fWindowId);
	WaitForWindowThread();
	ASSERT_FALSE(seen.empty());
	EXPECT_EQ(seen.front().what, 0u);
	EXPECT_EQ(seen.front().values, (std::vector<int32>{1, 0, 1, 1, 0, 0}));
	EXPECT_FALSE(fixture::Exists(fOutput));
}

TEST_F(FoldtallyWindowXTest, TabMovesTheFocusAndSpaceTogglesTheCheckBox)
{
	std::vector<SeenMessage> seen;
	std::atomic<size_t> count {0};
	Open(new RecordingWindow(&seen, &count), fOutput);
	// The click gives "subdirs" the focus (and unticks it); Tab moves on to
	// "symlinks", which Space then ticks.
	PointAtWindow(16, 15);
	Xdotool("click 1");
	Xdotool("key Tab");
	Xdotool("key space");
	WaitForMessages(count, 2);
	SendCloseRequest(fWindowId);
	WaitForWindowThread();
	ASSERT_GE(seen.size(), 2u);
	EXPECT_EQ(seen[0].values, (std::vector<int32>{0, 0, 1, 0, 0, 0}));
	EXPECT_EQ(seen[1].what, 0u);
	EXPECT_EQ(seen[1].values, (std::vector<int32>{0, 1, 1, 0, 0, 0}));
}

TEST_F(FoldtallyWindowXTest, FailedListingIsReportedThenTheWindowCloses)
{
	std::string unwritable = fOutputFolder / "missing-folder/listing.txt";
	Open(new FoldtallyWindow(), unwritable);
	PointAtWindow(200, 150);
	Xdotool("key Return");
	unsigned long alert = WaitForWindow("Listing", 10);
	ASSERT_NE(alert, 0u) << "no alert about the failed listing";
	Xdotool("key Return");
	WaitForWindowThread();
	EXPECT_FALSE(fixture::Exists(unwritable));
	EXPECT_TRUE(fOpener.Calls().empty());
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
