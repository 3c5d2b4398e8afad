#ifndef FOLDTALLY_PLATFORM_TEXT_VIEW_H
#define FOLDTALLY_PLATFORM_TEXT_VIEW_H

#include <string>

#include <View.h>

class BTextControl;

// The editable text of a text control: one line, with a selection. Only
// text controls make these; TextView() hands it out.
class BTextView : public BView {
public:
	~BTextView() override;

	const char* Text() const;
	int32 TextLength() const;

	// Selects the bytes from `startOffset` up to `endOffset`; the offsets
	// are clamped to the text. SetText leaves the caret at the start.
	void Select(int32 startOffset, int32 endOffset);
	void SelectAll();

private:
	friend class BTextControl;

	BTextView(BRect frame, const char* name, BTextControl* control);

	void CreateWidget() override;
	// The control's text, set by the program or as edited on screen.
	void SetText(const char* text, bool fromWidget);

	BTextControl* fControl;
	std::string fText;
};

#endif
