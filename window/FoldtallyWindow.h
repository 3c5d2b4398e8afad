#ifndef FOLDTALLY_WINDOW_H
#define FOLDTALLY_WINDOW_H

#include <Entry.h>
#include <Window.h>

class BBox;
class BButton;
class BCheckBox;
class BMessage;
class BTextControl;

// The options window: the listing options, the output path, the icon, a
// credit line and the "Go !!" button. Pressing Go writes the listing of
// fEntry and closes the window; closing it otherwise writes nothing.
//
// The add-on entry stores fEntry and, under the window's lock, the output
// path text before it shows the window; the members point into the view
// hierarchy, which owns the controls.
class FoldtallyWindow : public BWindow {
public:
	FoldtallyWindow();
	~FoldtallyWindow() override;

	void MessageReceived(BMessage* message) override;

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
};

#endif
