#include "FoldtallyWindow.h"

#include <string>

#include <Alert.h>
#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <Errors.h>
#include <Message.h>
#include <StringView.h>
#include <TextControl.h>
#include <View.h>

#include "Centering.h"
#include "FoldtallyIconView.h"
#include "ListingJob.h"
#include "OutputPath.h"
#include "QuotedText.h"

namespace {

constexpr uint32 kGoMessage = 'gobm';
constexpr uint32 kNavigableControlFlags = B_WILL_DRAW | B_NAVIGABLE;
constexpr uint32 kControlResizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr float kDividerShift = 80;
constexpr const char* kCreditLine = "Foldtally 1.3 - by the Foldtally developers";

// The user hears of a listing that could not be written; the window closes
// afterwards all the same.
void ReportListingFailure(const char* outputPath, status_t status)
{
	std::string text = "The listing could not be written to ";
	text += QuotedForMessage(outputPath);
	text += ": ";
	text += status_text(status);
	text += ".";
	(new BAlert("Listing", text.c_str(), "Oups...", NULL, NULL, B_WIDTH_FIXED, B_INFO_ALERT))->Go();
}

BCheckBox* NewCheckBox(BRect frame, const char* name, const char* label)
{
	return new BCheckBox(frame, name, label, new BMessage(), kControlResizingMode,
	                     kNavigableControlFlags);
}

} // namespace

FoldtallyWindow::FoldtallyWindow()
    : BWindow(CenterRectOnScreen(BRect(0, 0, 450, 180)), "Foldtally", B_TITLED_WINDOW,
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

	fOutputPath = new BTextControl(BRect(10, 75, 250, 85), "output_path", "Output :", NULL,
	                               new BMessage(), kControlResizingMode, kNavigableControlFlags);
	fOutputPath->SetDivider(fOutputPath->Divider() - kDividerShift);
	fOutputPath->SetAlignment(B_ALIGN_RIGHT, B_ALIGN_LEFT);
	background->AddChild(fOutputPath);

	fGoButton = new BButton(BRect(390, 120, 445, 170), "go", "Go !!", new BMessage(kGoMessage),
	                        kControlResizingMode, kNavigableControlFlags);
	fGoButton->MakeDefault(true);
	background->AddChild(fGoButton);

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

	background->AddChild(new FoldtallyIconView());
	background->AddChild(new BStringView(BRect(10, 155, 310, 165), "StringView_2", kCreditLine,
	                                     kControlResizingMode, B_WILL_DRAW));

	AddChild(background);
}

FoldtallyWindow::~FoldtallyWindow() = default;

void FoldtallyWindow::MessageReceived(BMessage* message)
{
	if (message->what != kGoMessage) {
		BWindow::MessageReceived(message);
		return;
	}

	ListingOptions options;
	options.subdirs = fSubdirsBox->Value() > 0;
	options.symlinks = fSymlinksBox->Value() > 0;
	options.show = fShowBox->Value() > 0;
	options.size = fSizeBox->Value() > 0;
	options.createtime = fCreateTimeBox->Value() > 0;
	options.modifiedtime = fModifiedTimeBox->Value() > 0;

	std::string outputPath = ResolvedOutputPath(fOutputPath->Text());
	status_t status = WriteListing(fEntry, outputPath.c_str(), options);
	if (status != B_OK)
		ReportListingFailure(outputPath.c_str(), status);
	// Does not return: the window closes, is deleted and its thread ends.
	Quit();
}
