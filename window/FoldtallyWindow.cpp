#include "FoldtallyWindow.h"

#include <ctime>
#include <string>

#include <Alert.h>
#include <AppDefs.h>
#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <Errors.h>
#include <Message.h>
#include <OS.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>
#include <View.h>

#include "Centering.h"
#include "GroupedNumber.h"
#include "FoldtallyIconView.h"
#include "ListingJob.h"
#include "ListingHistory.h"
#include "ListingRunner.h"
#include "OutputPath.h"
#include "QuotedText.h"

namespace {

constexpr uint32 kGoMessage = 'gobm';
constexpr uint32 kNavigableControlFlags = B_WILL_DRAW | B_NAVIGABLE;
constexpr uint32 kControlResizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr float kDividerShift = 80;
constexpr const char* kCreditLine = "Foldtally 1.3 - by the Foldtally developers";
// A listing that ends sooner than this shows no progress: the line would
// only flicker.
constexpr bigtime_t kProgressDelay = 500000;
// At most ten updates a second.
constexpr bigtime_t kProgressInterval = 100000;

// "Listing… 123,456 entries", or, for a folder listed before, "Listing…
// 623,667 of about 880,000 entries, 4 s left".
std::string ProgressText(int64 entries, const ProgressEstimate& estimate)
{
	std::string text = "Listing\xe2\x80\xa6 " + GroupedNumber(entries);
	if (estimate.expected <= 0)
		return text + (entries == 1 ? " entry" : " entries");
	text += " of about " + GroupedNumber(estimate.expected) + " entries";
	if (estimate.secondsLeft >= 0)
		text += ", " + TimeLeftText(estimate.secondsLeft);
	return text;
}

// The user hears of a listing that could not be written, and may then try
// another path in the same window.
void ReportListingFailure(const char* outputPath, status_t status)
{
	std::string text = "The listing could not be written to ";
	text += QuotedForMessage(outputPath);
	text += ": ";
	text += status_text(status);
	text += ".";
	(new BAlert("Listing", text.c_str(), "Oups...", nullptr, nullptr, B_WIDTH_FIXED,
		 B_WARNING_ALERT))
		->Go();
}

BCheckBox* NewCheckBox(BRect frame, const char* name, const char* label)
{
	return new BCheckBox(frame, name, label, new BMessage(), kControlResizingMode,
		kNavigableControlFlags);
}

} // namespace

FoldtallyWindow::FoldtallyWindow() :
	BWindow(CenterRectOnScreen(BRect(0, 0, 450, 180)), "Foldtally", B_TITLED_WINDOW,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_ANCHORED_ON_ACTIVATE, B_CURRENT_WORKSPACE)
{
	BView* background = new BView(Bounds(), "view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	background->SetViewColor(216, 216, 216, 255);

	fSubdirsBox = NewCheckBox(BRect(10, 10, 250, 20), "subdirs", "List subdirectories");
	fSymlinksBox = NewCheckBox(BRect(10, 30, 250, 40), "symlinks",
		"Include symlinks (Adds \"(S)\" to SymLinks)");
	fShowBox = NewCheckBox(BRect(10, 50, 250, 60), "show", "Show output when done");
	fSubdirsBox->SetValue(B_CONTROL_ON);
	fSymlinksBox->SetValue(B_CONTROL_OFF);
	fShowBox->SetValue(B_CONTROL_ON);
	background->AddChild(fSubdirsBox);
	background->AddChild(fSymlinksBox);
	background->AddChild(fShowBox);

	fOutputPath = new BTextControl(BRect(10, 75, 250, 85), "output_path", "Output :", nullptr,
		new BMessage(), kControlResizingMode, kNavigableControlFlags);
	fOutputPath->SetDivider(fOutputPath->Divider() - kDividerShift);
	fOutputPath->SetAlignment(B_ALIGN_RIGHT, B_ALIGN_LEFT);
	background->AddChild(fOutputPath);

	fGoButton = new BButton(BRect(390, 120, 445, 170), "go", "Go !!", new BMessage(kGoMessage),
		kControlResizingMode, kNavigableControlFlags);
	fGoButton->MakeDefault(true);
	background->AddChild(fGoButton);

	// The icon view's top row is the data box's bottom one: attached first,
	// the icon view lies under the box, and the box's frame is drawn whole.
	background->AddChild(new FoldtallyIconView());

	fDataBox = new BBox(BRect(255, 10, 440, 110), "data", kControlResizingMode,
		B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_FANCY_BORDER);
	fDataBox->SetLabel(" Additional Datas displayed");
	background->AddChild(fDataBox);

	fSizeBox = NewCheckBox(BRect(10, 20, 120, 30), "size", "Size");
	fCreateTimeBox = NewCheckBox(BRect(10, 40, 140, 50), "createtime", "Creation time (CT)");
	fModifiedTimeBox =
		NewCheckBox(BRect(10, 60, 140, 70), "modifiedtime", "Last modified time (MT)");
	fDataBox->AddChild(fSizeBox);
	fDataBox->AddChild(fCreateTimeBox);
	fDataBox->AddChild(fModifiedTimeBox);

	fCreditLine = new BStringView(BRect(10, 155, 310, 165), "StringView_2", kCreditLine,
		kControlResizingMode, B_WILL_DRAW);
	background->AddChild(fCreditLine);

	AddChild(background);
}

FoldtallyWindow::~FoldtallyWindow() = default;

void FoldtallyWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kGoMessage:
			StartListing();
			break;
		case kListingProgressMessage: {
			int64 entries = 0;
			int64 expected = 0;
			message->FindInt64("expected", &expected);
			if (message->FindInt64("entries", &entries) == B_OK)
				ShowProgress(entries, expected);
			break;
		}
		case kListingDoneMessage: {
			status_t status = B_ERROR;
			message->FindInt32("status", &status);
			ListingEnded(status);
			break;
		}
		case B_KEY_DOWN: {
			// Escape stops a listing as the close box does.
			int32 key = 0;
			if (message->FindInt32("raw_char", &key) == B_OK && key == B_ESCAPE
				&& fRunner != nullptr)
				PostMessage(B_QUIT_REQUESTED);
			break;
		}
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

bool FoldtallyWindow::QuitRequested()
{
	if (fRunner == nullptr)
		return true;
	// The listing stops, leaves nothing behind and opens nothing; the
	// window goes at once and quits when the job's end comes in.
	fRunner->Cancel();
	Hide();
	return false;
}

void FoldtallyWindow::StartListing()
{
	if (fRunner != nullptr)
		return;
	ListingOptions options;
	options.subdirs = fSubdirsBox->Value() > 0;
	options.symlinks = fSymlinksBox->Value() > 0;
	options.show = fShowBox->Value() > 0;
	options.size = fSizeBox->Value() > 0;
	options.createtime = fCreateTimeBox->Value() > 0;
	options.modifiedtime = fModifiedTimeBox->Value() > 0;

	// The values are taken: nothing changed from now on would count.
	SetControlsEnabled(false);
	fStartTime = system_time();
	fProgressShownAt = 0;
	// The form follows the file's name: a page, CSV, JSON Lines or the text.
	std::string outputPath = ResolvedOutputPath(fOutputPath->Text());
	options.format = FormForOutputPath(outputPath);
	fRunner = std::make_unique<ListingRunner>(fEntry, outputPath, options);
	status_t status = fRunner->Start(this);
	if (status != B_OK)
		ListingEnded(status);
}

void FoldtallyWindow::ShowProgress(int64 entries, int64 expected)
{
	bigtime_t now = system_time();
	if (fRunner == nullptr || now - fStartTime < kProgressDelay
		|| (fProgressShownAt != 0 && now - fProgressShownAt < kProgressInterval))
		return;
	fProgressShownAt = now;
	fCreditLine->SetText(
		ProgressText(entries, EstimateProgress(entries, expected, now - fStartTime)).c_str());
}

void FoldtallyWindow::ListingEnded(status_t status)
{
	bool canceled = fRunner->IsCanceled();
	std::string failedPath =
		fRunner->FailedPath().empty() ? fRunner->OutputPath() : fRunner->FailedPath();
	fRunner.reset();
	if (status == B_OK || canceled || status == B_CANCELED) {
		// Does not return: the window closes, is deleted and its thread
		// ends.
		Quit();
	}
	fCreditLine->SetText(kCreditLine);
	ReportListingFailure(failedPath.c_str(), status);
	// A second chance: the choices stay, and the path is ready to be
	// typed over.
	SetControlsEnabled(true);
	fOutputPath->MakeFocus(true);
	fOutputPath->TextView()->SelectAll();
}

void FoldtallyWindow::SetControlsEnabled(bool enabled)
{
	BControl* controls[] = {fSubdirsBox, fSymlinksBox, fShowBox, fSizeBox, fCreateTimeBox,
		fModifiedTimeBox, fOutputPath, fGoButton};
	for (BControl* control : controls)
		control->SetEnabled(enabled);
}

status_t ShowFoldtallyWindow(const BEntry& entry, const std::string& extension)
{
	// The window's thread starts with Show(); until then this thread is the
	// only one that touches the window.
	FoldtallyWindow* window = new FoldtallyWindow();
	window->fEntry = entry;
	std::string outputPath = ProposedOutputPath(entry, time(nullptr), extension);
	window->Lock();
	window->fOutputPath->SetText(outputPath.c_str());
	window->Unlock();

	window->Show();
	status_t exitValue = B_OK;
	wait_for_thread(window->Thread(), &exitValue);
	// A window that could not be shown ends its thread but stays; quitting
	// it deletes it.
	if (exitValue != B_OK) {
		window->Lock();
		window->Quit();
	}
	return exitValue;
}
