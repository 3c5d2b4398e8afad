// The options window without a display: its views as the user meets them,
// the centring, the proposed name, and what the window does with the
// messages it gets.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include <AppDefs.h>
#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <Entry.h>
#include <OS.h>
#include <StringView.h>
#include <TextControl.h>

#include "Centering.h"
#include "ChildProcess.h"
#include "FixtureTree.h"
#include "FoldtallyIconView.h"
#include "FoldtallyWindow.h"
#include "InterfaceTestHooks.h"
#include "ListingJob.h"
#include "OutputPath.h"
#include "ScopedVariable.h"
#include "WindowFixture.h"

namespace {

using windowtest::RecordingWindow;
using windowtest::SeenMessage;

constexpr BRect kTestScreen(0, 0, 799, 599);
// An editor is started before the listing job ends, and so before the
// window's thread does, and stays a child of this process until it has
// noted its start and ended: a test sure that no editor comes waits for
// those children to go. This program starts no other child.
constexpr int kEditorWaitMs = 10000;

// Every test runs on an 800 x 600 main screen, with windows that run their
// thread but put nothing on screen.
class FoldtallyWindowTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		BPrivate::SetMainScreenFrameForTesting(&kTestScreen);
		BPrivate::SetOffscreenWindowsForTesting(true);
	}

	void TearDown() override
	{
		BPrivate::SetOffscreenWindowsForTesting(false);
		BPrivate::SetMainScreenFrameForTesting(nullptr);
	}

	// A window that was never shown is deleted by quitting it.
	static void Discard(BWindow* window)
	{
		window->Lock();
		window->Quit();
	}
};

template <class View>
bool IsA(BView* view)
{
	return dynamic_cast<View*>(view) != nullptr;
}

// A label, a box's label or a string view's text; null for other views.
const char* TextOf(BView* view)
{
	if (auto* control = dynamic_cast<BControl*>(view))
		return control->Label();
	if (auto* box = dynamic_cast<BBox*>(view))
		return box->Label();
	if (auto* string = dynamic_cast<BStringView*>(view))
		return string->Text();
	return nullptr;
}

constexpr rgb_color kPanelGrey = {216, 216, 216, 255};
constexpr int32 kNoValue = -1;

// One view of the window as the user meets it: where it is, what it says,
// its state on opening, whether Tab reaches it and what using it sends.
struct ViewRow {
	const char* name;
	bool (*isOfItsClass)(BView*);
	const char* parent; // null for the window's own top view
	const char* text; // see TextOf
	BRect frame; // a text field grows down to its font's height
	bool reachedByTab; // navigable: Tab and Shift+Tab stop at it
	int32 value; // a control's value as the window opens, else kNoValue
	uint32 what; // a control's message
	bool panelGrey; // painted in the panel grey
};

// Every view, each parent's children in the order they are attached: the
// order Tab goes round, and the order they are drawn in (a later one over
// an earlier one where they meet, as the data box over the icon view).
const ViewRow kViews[] = {
	{"view", IsA<BView>, nullptr, nullptr, BRect(0, 0, 450, 180), false, kNoValue, 0, true},
	{"subdirs", IsA<BCheckBox>, "view", "List subdirectories", BRect(10, 10, 250, 20), true, 1, 0,
		false},
	{"symlinks", IsA<BCheckBox>, "view", "Include symlinks (Adds \"(S)\" to SymLinks)",
		BRect(10, 30, 250, 40), true, 0, 0, false},
	{"show", IsA<BCheckBox>, "view", "Show output when done", BRect(10, 50, 250, 60), true, 1, 0,
		false},
	{"output_path", IsA<BTextControl>, "view", "Output :", BRect(10, 75, 250, 85), true, 0, 0,
		false},
	{"go", IsA<BButton>, "view", "Go !!", BRect(390, 120, 445, 170), true, 0, 'gobm', false},
	{"icon", IsA<FoldtallyIconView>, "view", nullptr, BRect(10, 110, 330, 142), false, kNoValue, 0,
		true},
	{"data", IsA<BBox>, "view", " Additional Datas displayed", BRect(255, 10, 440, 110), false,
		kNoValue, 0, false},
	{"size", IsA<BCheckBox>, "data", "Size", BRect(10, 20, 120, 30), true, 0, 0, false},
	{"createtime", IsA<BCheckBox>, "data", "Creation time (CT)", BRect(10, 40, 140, 50), true, 0, 0,
		false},
	{"modifiedtime", IsA<BCheckBox>, "data", "Last modified time (MT)", BRect(10, 60, 140, 70),
		true, 0, 0, false},
	{"StringView_2", IsA<BStringView>, "view", "Foldtally 1.3 - by the Foldtally developers",
		BRect(10, 155, 310, 165), false, kNoValue, 0, false},
};

// The window as it opens: a titled panel centred on the screen, each of
// its views, the field's label and where its text starts, and Go as the
// button that Enter presses.
TEST_F(FoldtallyWindowTest, OpensWithItsViewsAsDesigned)
{
	FoldtallyWindow* window = new FoldtallyWindow();
	EXPECT_STREQ(window->Title(), "Foldtally");
	EXPECT_EQ(window->Frame(), BRect(174.5, 209.5, 624.5, 389.5));
	ASSERT_EQ(window->CountChildren(), 1);

	std::map<std::string, int32> attached;
	for (const ViewRow& row : kViews) {
		SCOPED_TRACE(row.name);
		BView* view = window->FindView(row.name);
		ASSERT_NE(view, nullptr);
		EXPECT_TRUE(row.isOfItsClass(view));
		if (row.parent == nullptr) {
			EXPECT_EQ(view->Parent(), nullptr);
			EXPECT_EQ(window->ChildAt(0), view);
		} else {
			BView* parent = view->Parent();
			ASSERT_NE(parent, nullptr);
			EXPECT_STREQ(parent->Name(), row.parent);
			EXPECT_EQ(parent->ChildAt(attached[row.parent]++), view);
		}
		EXPECT_STREQ(TextOf(view), row.text);
		BRect frame = view->Frame();
		if (IsA<BTextControl>(view)) {
			EXPECT_EQ(BRect(frame.left, frame.top, frame.right, row.frame.bottom), row.frame);
			EXPECT_GE(frame.bottom, row.frame.bottom);
		} else {
			EXPECT_EQ(frame, row.frame);
		}
		EXPECT_EQ((view->Flags() & B_NAVIGABLE) != 0, row.reachedByTab);
		if (row.panelGrey) {
			EXPECT_EQ(view->ViewColor(), kPanelGrey);
		}
		if (auto* control = dynamic_cast<BControl*>(view)) {
			EXPECT_EQ(control->Value(), row.value);
			ASSERT_NE(control->Message(), nullptr);
			EXPECT_EQ(control->Message()->what, row.what);
		} else {
			EXPECT_EQ(row.value, kNoValue) << "not a control";
		}
	}
	for (const auto& [parent, children] : attached)
		EXPECT_EQ(window->FindView(parent.c_str())->CountChildren(), children) << parent;

	EXPECT_STREQ(window->fOutputPath->Text(), "");
	// The field starts 40 pixels in: half of the 240-pixel width, less 80.
	EXPECT_FLOAT_EQ(window->fOutputPath->Divider(), 40);
	alignment label;
	window->fOutputPath->GetAlignment(&label, nullptr);
	EXPECT_EQ(label, B_ALIGN_RIGHT);
	EXPECT_EQ(window->DefaultButton(), window->fGoButton);
	Discard(window);
}

// The centre is measured from the rect's own top-left corner: a rect
// elsewhere has the same centre as one of its size at (0, 0).
TEST(Centering, RectCenterIsInTheRectsOwnCoordinates)
{
	EXPECT_EQ(GetRectCenter(BRect(0, 0, 450, 180)), BPoint(225, 90));
	EXPECT_EQ(GetRectCenter(BRect(100, 50, 899, 649)), BPoint(399.5, 299.5));
	EXPECT_EQ(GetRectCenter(BRect(100, 50, 899, 649)), GetRectCenter(BRect(0, 0, 799, 599)));
}

struct CenteringCase {
	BRect screen;
	BRect rect;
	BRect expected;
};

TEST(Centering, CentresOnTheScreenFromItsOwnCorner)
{
	const CenteringCase cases[] = {
		{BRect(0, 0, 799, 599), BRect(0, 0, 450, 180), BRect(174.5, 209.5, 624.5, 389.5)},
		{BRect(0, 0, 1023, 767), BRect(0, 0, 450, 180), BRect(286.5, 293.5, 736.5, 473.5)},
		// The rect's own position does not matter, nor the screen's.
		{BRect(0, 0, 799, 599), BRect(40, 40, 490, 220), BRect(174.5, 209.5, 624.5, 389.5)},
		{BRect(100, 100, 899, 699), BRect(0, 0, 450, 180), BRect(174.5, 209.5, 624.5, 389.5)},
	};
	for (const CenteringCase& test : cases) {
		BPrivate::SetMainScreenFrameForTesting(&test.screen);
		EXPECT_EQ(CenterRectOnScreen(test.rect), test.expected);
	}
	BPrivate::SetMainScreenFrameForTesting(nullptr);
}

constexpr const char* kDate = "Wed Jan 15 09:05:03 2003";
// "listing.[", "]@" and the date.
constexpr size_t kFixedNameBytes = 9 + 2 + 24;

std::string Repeated(const std::string& piece, size_t count)
{
	std::string text;
	for (size_t i = 0; i < count; i++)
		text += piece;
	return text;
}

struct FittedNameCase {
	const char* what;
	std::string name;
	bool shortened;
};

TEST(ProposedName, AnOverlongFolderNameIsShortenedAtACharacterAndMarked)
{
	const FittedNameCase cases[] = {
		{"short", "Photos \xc3\xa9t\xc3\xa9", false},
		{"exactly the limit", std::string(255 - kFixedNameBytes, 'a'), false},
		{"one byte over", std::string(256 - kFixedNameBytes, 'a'), true},
		{"250 bytes", std::string(250, 'a'), true},
		// Cuts that would fall inside two-, three- and four-byte sequences,
		// whatever the offset at which they start.
		{"two-byte characters", Repeated("\xc3\xa9", 125), true},
		{"two-byte characters, shifted", "x" + Repeated("\xc3\xa9", 125), true},
		{"three-byte characters", Repeated("\xe6\x97\xa5", 84), true},
		{"three-byte characters, shifted", "xy" + Repeated("\xe6\x97\xa5", 84), true},
		{"four-byte characters", Repeated("\xf0\x9f\x93\x81", 63), true},
	};
	for (const FittedNameCase& test : cases) {
		SCOPED_TRACE(test.what);
		std::string fitted = FittedListingName(test.name, kDate);
		EXPECT_LE(fitted.size(), 255u);
		ASSERT_EQ(fitted.rfind("listing.[", 0), 0u) << fitted;
		std::string end = std::string("]@") + kDate;
		ASSERT_EQ(fitted.compare(fitted.size() - end.size(), end.size(), end), 0) << fitted;
		std::string shown = fitted.substr(9, fitted.size() - 9 - end.size());
		if (!test.shortened) {
			EXPECT_EQ(shown, test.name);
			continue;
		}
		// As long as it may be: one character more would not fit.
		const std::string mark = "\xe2\x80\xa6";
		ASSERT_GE(shown.size(), mark.size());
		ASSERT_EQ(shown.substr(shown.size() - mark.size()), mark) << shown;
		std::string kept = shown.substr(0, shown.size() - mark.size());
		ASSERT_EQ(test.name.compare(0, kept.size(), kept), 0);
		EXPECT_NE(static_cast<unsigned char>(test.name[kept.size()]) & 0xc0, 0x80)
			<< "cut inside a character";
		EXPECT_GT(fitted.size() + 4, 255u) << "shortened more than needed";
	}
}

TEST(ProposedName, PathIsInTheHomeFolderNamedAfterTheFolderAndTheTime)
{
	fixture::TempDir home {"proposed-home"};
	fixture::TempDir tree {"proposed-tree"};
	fixture::MakeDir(tree / "Photos");
	fixture::ScopedVariable scopedHome("HOME", home.Path());
	time_t when = 1042621503;
	char expectedTime[26];
	ctime_r(&when, expectedTime);
	EXPECT_EQ(ProposedOutputPath(BEntry((tree / "Photos").c_str()), when),
		home.Path() + "/listing.[Photos]@" + expectedTime);
	// A web page: the date, then the extension, kept whole as the date is
	// when a long name is shortened to fit.
	std::string date(expectedTime, strlen(expectedTime) - 1);
	EXPECT_EQ(ProposedOutputPath(BEntry((tree / "Photos").c_str()), when, ".html"),
		home.Path() + "/listing.[Photos]@" + date + ".html\n");
	std::string longName(250, 'x');
	fixture::MakeDir(tree / longName);
	std::string fitted = ProposedOutputPath(BEntry((tree / longName).c_str()), when, ".html");
	std::string leaf = fitted.substr(fitted.rfind('/') + 1);
	leaf.pop_back();
	EXPECT_LE(leaf.size(), 255u);
	EXPECT_EQ(leaf.substr(leaf.size() - date.size() - 5), date + ".html") << leaf;
}

TEST(OutputPath, TildeAndRelativePathsAreTakenFromTheHomeFolder)
{
	fixture::ScopedVariable scopedHome("HOME", "/home/user");
	const std::pair<const char*, const char*> cases[] = {
		{"~/x.txt", "/home/user/x.txt"},
		{"~", "/home/user"},
		{"~/", "/home/user"},
		{"x.txt", "/home/user/x.txt"},
		{"sub/x.txt", "/home/user/sub/x.txt"},
		{"../other/x.txt", "/home/user/../other/x.txt"},
		{"~other/x.txt", "/home/user/~other/x.txt"},
		{"/tmp/x.txt", "/tmp/x.txt"},
		{"/tmp/~/x.txt", "/tmp/~/x.txt"},
		{"", ""},
	};
	for (const auto& [typed, expected] : cases)
		EXPECT_EQ(ResolvedOutputPath(typed), expected) << typed;
}

// The go path: Show() starts the window's thread; 'gobm' takes the ticked
// options, writes the listing and ends the thread.
class GoTest : public FoldtallyWindowTest {
protected:
	void SetUp() override
	{
		FoldtallyWindowTest::SetUp();
		fixture::BuildTree(fTree.Path(),
			"alpha/\n  inner.txt = inside\nbeta.txt = some text\n"
			"gamma -> beta.txt\n");
		fOutput = fOutputFolder / "listing.txt";
	}

	// Has `window` list the tree into `output`, as the add-on sets it up
	// before showing it.
	void Prepare(FoldtallyWindow* window, const std::string& output)
	{
		window->fEntry = BEntry(fTree.Path().c_str());
		window->Lock();
		window->fOutputPath->SetText(output.c_str());
		window->Unlock();
	}

	// Shows `window`, posts `what` and waits for the window's thread.
	static void PostAndWait(BWindow* window, uint32 what)
	{
		window->Show();
		thread_id thread = window->Thread();
		ASSERT_GE(thread, 0);
		window->PostMessage(what);
		status_t exitValue;
		EXPECT_EQ(wait_for_thread(thread, &exitValue), B_OK);
	}

	fixture::TempDir fTree {"window-tree"};
	fixture::TempDir fOutputFolder {"window-output"};
	fixture::EditorStandIn fEditor;
	std::string fOutput;
};

struct OptionsCase {
	const char* ticked; // the check boxes to change from their defaults
	ListingOptions expected;
};

TEST_F(GoTest, WritesTheListingWithTheTickedOptionsAndEndsTheThread)
{
	const OptionsCase cases[] = {
		{"", {true, false, false, false, false, false}},
		{"subdirs", {false, false, false, false, false, false}},
		{"symlinks", {true, true, false, false, false, false}},
		{"size", {true, false, false, true, false, false}},
		{"createtime modifiedtime", {true, false, false, false, true, true}},
	};
	for (const OptionsCase& test : cases) {
		SCOPED_TRACE(std::string("toggled: ") + test.ticked);
		FoldtallyWindow* window = new FoldtallyWindow();
		Prepare(window, fOutput + "\n");
		window->Lock();
		// The editor stays out of this table; it has a test of its own.
		window->fShowBox->SetValue(0);
		for (const char* name : {"subdirs", "symlinks", "size", "createtime", "modifiedtime"}) {
			if (strstr(test.ticked, name) == nullptr)
				continue;
			auto* box = dynamic_cast<BCheckBox*>(window->FindView(name));
			box->SetValue(box->Value() == 0 ? 1 : 0);
		}
		window->Unlock();

		PostAndWait(window, 'gobm');
		BEntry entry(fTree.Path().c_str());
		EXPECT_EQ(fixture::ReadFile(fOutput), BuildListing(entry, test.expected));
	}
	// An editor would have been started before the window's thread ended.
	fixture::WaitForChildrenToGo({}, kEditorWaitMs);
	EXPECT_EQ(fEditor.Starts(), 0);
}

TEST_F(GoTest, ShowOutputOpensTheWrittenFile)
{
	FoldtallyWindow* window = new FoldtallyWindow();
	Prepare(window, fOutput);
	PostAndWait(window, 'gobm');
	EXPECT_TRUE(fixture::Exists(fOutput));
	EXPECT_EQ(fEditor.WaitForArguments(5000), std::vector<std::string> {fOutput});
	EXPECT_EQ(fEditor.Starts(), 1);
}

// The form follows the output file's name, whatever its case: a web page,
// CSV, JSON Lines, and the text for any other; each, once written, is
// opened (the page in the browser, the others in the editor, both through
// the desktop's opener).
TEST_F(GoTest, TheFormFollowsTheOutputFilesName)
{
	struct FormCase {
		const char* name;
		ListingFormat format;
	};
	const FormCase cases[] = {
		{"tree.html", ListingFormat::kHtml},
		{"tree.HTML", ListingFormat::kHtml},
		{"tree.csv", ListingFormat::kCsv},
		{"tree.jsonl", ListingFormat::kJsonLines},
		{"tree.txt", ListingFormat::kText},
		{"tree.html.d/tree", ListingFormat::kText},
		{"tree", ListingFormat::kText},
	};
	fixture::MakeDir(fOutputFolder / "tree.html.d");
	for (const FormCase& test : cases) {
		SCOPED_TRACE(test.name);
		EXPECT_EQ(FormForOutputPath(test.name), test.format);
		std::string output = fOutputFolder / test.name;
		fEditor.Reset();
		FoldtallyWindow* window = new FoldtallyWindow();
		Prepare(window, output);
		PostAndWait(window, 'gobm');
		ListingOptions options;
		options.show = true;
		options.format = test.format;
		std::string written = fixture::ReadFile(output);
		std::string expected = BuildListing(BEntry(fTree.Path().c_str()), options);
		// A page and a JSON Lines listing carry the time they were made.
		if (test.format == ListingFormat::kHtml)
			EXPECT_EQ(written.rfind("<!DOCTYPE html>", 0), 0u);
		else if (test.format == ListingFormat::kJsonLines)
			EXPECT_EQ(written.rfind("{\"record\":\"header\"", 0), 0u);
		else
			EXPECT_EQ(written, expected);
		EXPECT_EQ(fEditor.WaitForArguments(5000), std::vector<std::string> {output});
	}
}

TEST_F(GoTest, CheckBoxMessageOfWhatZeroChangesNothing)
{
	std::vector<SeenMessage> seen;
	RecordingWindow* window = new RecordingWindow(&seen);
	Prepare(window, fOutput);
	window->Show();
	thread_id thread = window->Thread();
	// As when the user toggles the box on screen: the control sends its own
	// message, with `what` 0, to the window.
	window->Lock();
	window->fSizeBox->Invoke();
	window->fSymlinksBox->Invoke();
	window->Unlock();
	window->PostMessage(B_QUIT_REQUESTED);
	status_t exitValue;
	ASSERT_EQ(wait_for_thread(thread, &exitValue), B_OK);

	ASSERT_EQ(seen.size(), 2u);
	const std::vector<int32> defaults {1, 0, 1, 0, 0, 0};
	for (const SeenMessage& message : seen) {
		EXPECT_EQ(message.what, 0u);
		EXPECT_EQ(message.values, defaults);
	}
	EXPECT_FALSE(fixture::Exists(fOutput));
	fixture::WaitForChildrenToGo({}, kEditorWaitMs);
	EXPECT_EQ(fEditor.Starts(), 0);
}

TEST_F(GoTest, QuitRequestClosesWithoutWriting)
{
	FoldtallyWindow* window = new FoldtallyWindow();
	Prepare(window, fOutput);
	PostAndWait(window, B_QUIT_REQUESTED);
	EXPECT_FALSE(fixture::Exists(fOutput));
}

} // namespace
