#ifndef FOLDTALLY_WINDOW_H
#define FOLDTALLY_WINDOW_H

#include <memory>

#include <Entry.h>
#include <OS.h>
#include <Window.h>

#include "ListingRunner.h"

class BBox;
class BButton;
class BCheckBox;
class BMessage;
class BStringView;
class BTextControl;

// The options window: the listing options, the output path, the icon, a
// credit line and the "Go !!" button. Pressing Go writes the listing of
// fEntry on a thread of its own, with the controls disabled and, when it
// takes a while, its progress in the credit line's place; a listing that
// was written closes the window, one that failed is reported and leaves
// the window open for another try. Closing the window (or Escape) while a
// listing runs cancels it; closing it otherwise writes nothing.
//
// ShowFoldtallyWindow() stores fEntry and, under the window's lock, the
// output path text before it shows the window; the members point into the
// view hierarchy, which owns the controls.
class FoldtallyWindow : public BWindow {
public:
	FoldtallyWindow();
	~FoldtallyWindow() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

	BBox* fDataBox = nullptr;
	BCheckBox* fSizeBox = nullptr;
	BCheckBox* fCreateTimeBox = nullptr;
	BCheckBox* fModifiedTimeBox = nullptr;
	BCheckBox* fSubdirsBox = nullptr;
	BCheckBox* fSymlinksBox = nullptr;
	BCheckBox* fShowBox = nullptr;
	BTextControl* fOutputPath = nullptr;
	BButton* fGoButton = nullptr;
	BEntry fEntry;

private:
	void StartListing();
	void ShowProgress(int64 entries, int64 expected);
	void ListingEnded(status_t status);
	void SetControlsEnabled(bool enabled);

	BStringView* fCreditLine = nullptr;
	std::unique_ptr<ListingRunner> fRunner;
	bigtime_t fStartTime = 0;
	bigtime_t fProgressShownAt = 0;
};

// Opens the options window on the folder `entry`, with the proposed output
// path for now (ending in `extension`, ".html" for a web page), and returns
// once the window has closed: B_OK, or an error when it could not be shown
// (there is no display, and the user has been told on the error output).
status_t ShowFoldtallyWindow(const BEntry& entry, const std::string& extension = "");

#endif
