// The interface kit's own promises that the options window relies on, away
// from any display.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>
#include <Bitmap.h>
#include <Message.h>
#include <OS.h>
#include <Screen.h>
#include <TextControl.h>
#include <View.h>
#include <Window.h>

#include "DisplayScale.h"
#include "FixtureTree.h"
#include "InterfaceTestHooks.h"
#include "ScopedVariable.h"
#include "TextWrap.h"

namespace {

// Runs `body` with DISPLAY unset, as on a machine without a display.
template <typename Body>
void WithoutDisplay(Body body)
{
	fixture::ScopedVariable display("DISPLAY", std::nullopt);
	body();
}

// Every character one unit wide, however many bytes it takes.
double CharacterWidths(const std::string& text)
{
	// WrapText() takes its measure as a function, so with this one the widths in the cases are
	// plain character counts and no font is needed.
	return static_cast<double>(fixture::CharacterCount(text));
}

struct WrapCase {
	const char* text;
	double width;
	std::vector<std::string> lines;
};

TEST(TextWrap, BreaksAtSpacesThenAfterSlashesThenAtCharacters)
{
	// Widths are inclusive: "aaa bbb" is 7 characters and still fits in 7. The space at a break
	// belongs to neither line, while a slash stays at the end of the line it closes. The Japanese
	// text is four characters of three bytes each, so width 2 must cut after six bytes and never
	// inside a character. Width 0 still puts one character on each line, so wrapping always
	// advances.
	const WrapCase cases[] = {
		{"aaa bbb ccc", 7, {"aaa bbb", "ccc"}},
		{"aaa bbb ccc", 11, {"aaa bbb ccc"}},
		// A path fills the line up to a slash, and goes on on the next.
		{"x /ab/cd/ef", 6, {"x /ab/", "cd/ef"}},
		{"to '/home/u/some/folder/f': No such file", 12,
			{"to '/home/u/", "some/folder/", "f': No such", "file"}},
		// Where no slash helps, any character boundary does.
		{"abcdefgh", 3, {"abc", "def", "gh"}},
		{"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae", 2,
			{"\xe6\x97\xa5\xe6\x9c\xac", "\xe8\xaa\x9e\xe3\x81\xae"}},
		{"one\ntwo three", 20, {"one", "two three"}},
		{"ab", 0, {"a", "b"}},
	};
	for (const WrapCase& test : cases) {
		SCOPED_TRACE(test.text);
		EXPECT_EQ(BPrivate::WrapText(test.text, test.width, CharacterWidths), test.lines);
	}
}

// A null string stands for a variable that is not set, and a dpi of 0 for a value that is not
// known.
struct ScaleCase {
	const char* gdkScale;
	const char* qtScaleFactor;
	double xftDpi;
	double screenDpi;
	float scale;
};

TEST(DisplayScale, ComesFromTheToolkitsVariablesThenXftDpiThenTheScreen)
{
	// A dpi is measured against 96: an Xft value of 120 gives 120 / 96 = 1.25, and 48 would give
	// 0.5 but is raised to 1. A value from the screen is taken more coarsely: 100 / 96 counts as
	// 1, and 150 / 96 = 1.5625 as 1.5. Text that is no number, like an empty one, lets the next
	// source decide.
	const ScaleCase cases[] = {
		{nullptr, nullptr, 0, 0, 1},
		{"", "", 0, 0, 1},
		{"2", nullptr, 0, 0, 2},
		{nullptr, "1.5", 0, 0, 1.5},
		{"2", "3", 144, 0, 2},
		{nullptr, nullptr, 192, 96, 2},
		{nullptr, nullptr, 144, 0, 1.5},
		{"abc", nullptr, 120, 0, 1.25},
		{nullptr, nullptr, 48, 0, 1},
		// Xvfb's default of 100 dpi is nobody's choice; 192 is.
		{nullptr, nullptr, 0, 100, 1},
		{nullptr, nullptr, 0, 192, 2},
		{nullptr, nullptr, 0, 150, 1.5},
	};
	for (const ScaleCase& test : cases) {
		SCOPED_TRACE(::testing::Message()
			<< (test.gdkScale != nullptr ? test.gdkScale : "null") << " "
			<< (test.qtScaleFactor != nullptr ? test.qtScaleFactor : "null") << " " << test.xftDpi
			<< " " << test.screenDpi);
		EXPECT_FLOAT_EQ(BPrivate::ScaleFromSettings(test.gdkScale, test.qtScaleFactor, test.xftDpi,
							test.screenDpi),
			test.scale);
	}
}

TEST(TextControl, DefaultDividerGivesHalfTheWidthToTheLabel)
{
	BTextControl control(BRect(0, 0, 200, 10), "text", "Label", "", nullptr);
	EXPECT_FLOAT_EQ(control.Divider(), 100);
	control.SetDivider(30);
	EXPECT_FLOAT_EQ(control.Divider(), 30);
}

TEST(TextControl, TextIsOneLineWithLineFeedsRemoved)
{
	BTextControl control(BRect(0, 0, 200, 10), "text", "Label", "a\nb", nullptr);
	EXPECT_STREQ(control.Text(), "ab");
	const std::pair<const char*, const char*> cases[] = {
		{"abc\n", "abc"},
		{"\n\nx\ny\n", "xy"},
		{"/home/u/listing.[d]@Wed Jan 15 09:05:03 2003\n",
			"/home/u/listing.[d]@Wed Jan 15 09:05:03 2003"},
		{"", ""},
	};
	// One control takes all the texts in turn, so each call must replace the previous text, and
	// the last case must clear it.
	for (const auto& [given, expected] : cases) {
		control.SetText(given);
		EXPECT_STREQ(control.Text(), expected);
	}
}

TEST(TextControl, GrowsToTheHeightItsFontNeeds)
{
	// The frame asks for a height of 10, too little for a line of text. Growth goes downwards
	// only: the left top corner and the right edge stay put.
	BTextControl control(BRect(10, 75, 250, 85), "text", "Label", "", nullptr);
	EXPECT_EQ(control.Frame().LeftTop(), BPoint(10, 75));
	EXPECT_EQ(control.Frame().right, 250);
	EXPECT_GT(control.Frame().Height(), 10);
	// A height of 40 is already enough, so the font's height is a minimum and does not shrink the
	// frame.
	BTextControl tall(BRect(0, 0, 100, 40), "tall", "Label", "", nullptr);
	EXPECT_EQ(tall.Frame(), BRect(0, 0, 100, 40));
}

TEST(View, ChildFramesAreInTheParentsCoordinates)
{
	BWindow* window = new BWindow(BRect(50, 50, 250, 150), "w", B_TITLED_WINDOW, 0);
	BView* outer = new BView(BRect(10, 10, 110, 60), "outer", B_FOLLOW_NONE, 0);
	BView* inner = new BView(BRect(5, 5, 20, 20), "inner", B_FOLLOW_NONE, 0);
	// The inner view joins before its parent has a window, so adding the parent later must give
	// the window to the whole subtree.
	outer->AddChild(inner);
	window->AddChild(outer);
	EXPECT_EQ(outer->Bounds(), BRect(0, 0, 100, 50));
	EXPECT_EQ(inner->Frame(), BRect(5, 5, 20, 20));
	EXPECT_EQ(window->FindView("inner"), inner);
	EXPECT_EQ(outer->FindView("inner"), inner);
	// The search covers a view's descendants, not the view itself.
	EXPECT_EQ(outer->FindView("outer"), nullptr);
	EXPECT_EQ(inner->Window(), window);
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 200, 100));
	// Quit() is called with the window locked and destroys it along with its views, so none of the
	// pointers may be used afterwards.
	window->Lock();
	window->Quit();
}

TEST(Bitmap, Cmap8IconHasOneBytePerPixel)
{
	// Rectangles include both edges, so 0 to 31 is 32 pixels, and 32 rows of 32 bytes make 1024.
	BBitmap icon(BRect(0, 0, 31, 31), B_CMAP8);
	ASSERT_EQ(icon.InitCheck(), B_OK);
	EXPECT_EQ(icon.BytesPerRow(), 32);
	EXPECT_EQ(icon.BitsLength(), 1024);
	// Rows are padded to a multiple of four bytes: five pixels take 8.
	BBitmap odd(BRect(0, 0, 4, 1), B_CMAP8);
	EXPECT_EQ(odd.BytesPerRow(), 8);
}

TEST(Screen, MainScreenFrameCanBeSetForTests)
{
	BRect frame(0, 0, 799, 599);
	BPrivate::SetMainScreenFrameForTesting(&frame);
	EXPECT_EQ(BScreen(B_MAIN_SCREEN_ID).Frame(), frame);
	BPrivate::SetMainScreenFrameForTesting(nullptr);
}

TEST(Window, ShowWithoutDisplaySaysSoAndEndsTheThread)
{
	WithoutDisplay([] {
		BWindow* window = new BWindow(BRect(0, 0, 99, 99), "Lonely", B_TITLED_WINDOW, 0);
		// Capturing starts before Show() and is read only after the thread has ended, so a message
		// written from either thread is caught.
		testing::internal::CaptureStderr();
		window->Show();
		status_t exitValue = B_OK;
		EXPECT_EQ(wait_for_thread(window->Thread(), &exitValue), B_OK);
		std::string error = testing::internal::GetCapturedStderr();
		EXPECT_NE(error.find("cannot show \"Lonely\""), std::string::npos) << error;
		EXPECT_NE(error.find("DISPLAY"), std::string::npos) << error;
		EXPECT_EQ(exitValue, B_ERROR);
		window->Lock();
		window->Quit();
	});
}

TEST(Alert, GoWithoutDisplaySaysSoAndReturnsMinusOne)
{
	WithoutDisplay([] {
		testing::internal::CaptureStderr();
		int32 result =
			(new BAlert("Alert", "text", "Oups...", nullptr, nullptr, B_WIDTH_FIXED, B_INFO_ALERT))
				->Go();
		std::string error = testing::internal::GetCapturedStderr();
		EXPECT_EQ(result, -1);
		EXPECT_NE(error.find("cannot show \"Alert\""), std::string::npos) << error;
	});
}

// A window whose handler notes which thread handled what.
class CountingWindow : public BWindow {
public:
	CountingWindow(std::atomic<int>* handled, std::atomic<thread_id>* handler) :
		BWindow(BRect(0, 0, 10, 10), "counting", B_TITLED_WINDOW, 0),
		fHandled(handled),
		fHandler(handler)
	{
	}

	// Runs in the window's thread while the test reads from its own, hence the atomics. They
	// belong to the fixture, so they can still be read once the window is gone.
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'cnt') {
			*fHandler = find_thread(nullptr);
			(*fHandled)++;
			return;
		}
		BWindow::MessageReceived(message);
	}

private:
	std::atomic<int>* fHandled;
	std::atomic<thread_id>* fHandler;
};

// A counting window shown off screen for each test, whose thread the test
// ends with QuitAndWait().
class WindowThread : public testing::Test {
protected:
	void SetUp() override
	{
		BPrivate::SetOffscreenWindowsForTesting(true);
		fWindow = new CountingWindow(&fHandled, &fHandler);
		fWindow->Show();
		// Noted now because the window may no longer be asked once it has quit.
		fThread = fWindow->Thread();
	}
	void TearDown() override { BPrivate::SetOffscreenWindowsForTesting(false); }

	// Asks the window to quit, as its close box does, and waits for its
	// thread to end.
	void QuitAndWait()
	{
		// The request queues behind messages posted earlier, so those are handled first and the
		// counts are final when the wait returns. fWindow must not be used after that.
		fWindow->PostMessage(B_QUIT_REQUESTED);
		status_t exitValue;
		EXPECT_EQ(wait_for_thread(fThread, &exitValue), B_OK);
	}

	std::atomic<int> fHandled {0};
	std::atomic<thread_id> fHandler {-1};
	CountingWindow* fWindow = nullptr;
	thread_id fThread = -1;
};

TEST_F(WindowThread, MessagesAreHandledInTheWindowsThreadAndQuitEndsIt)
{
	fWindow->PostMessage('cnt');
	fWindow->PostMessage('othr'); // passed on to the base, which drops it
	fWindow->PostMessage('cnt');
	QuitAndWait();
	EXPECT_EQ(fHandled, 2);
	EXPECT_EQ(fHandler, fThread);
}

TEST_F(WindowThread, LockKeepsTheWindowsThreadOut)
{
	fWindow->Lock();
	fWindow->PostMessage('cnt');
	// A tenth of a second, in microseconds, in which the window's thread would take the message if
	// the lock did not hold it back.
	snooze(100000);
	EXPECT_EQ(fHandled, 0);
	// Must come before QuitAndWait(): the window's thread needs the lock to handle the quit
	// request, and the wait would otherwise not end.
	fWindow->Unlock();
	QuitAndWait();
	EXPECT_EQ(fHandled, 1);
}

// The stand-alone launch's order: the constructor posts the quit request,
// then Run() handles it and returns.
class QuittingApplication : public BApplication {
public:
	QuittingApplication() :
		BApplication("application/x-vnd.Foldtally-test")
	{
		// No loop is running yet, so the request has to stay queued until Run() starts.
		PostMessage(B_QUIT_REQUESTED);
	}
};

TEST(Application, RunReturnsOnceThePostedQuitRequestIsHandled)
{
	QuittingApplication* application = new QuittingApplication();
	EXPECT_EQ(be_app, application);
	application->Run();
	// Run() leaves the object to its caller, and it is the destructor that clears be_app.
	delete application;
	EXPECT_EQ(be_app, nullptr);
}

} // namespace
