#ifndef FOLDTALLY_PLATFORM_TEXT_CONTROL_H
#define FOLDTALLY_PLATFORM_TEXT_CONTROL_H

#include <string>

#include <Control.h>

class BTextView;

// A label and a one-line editable text. The divider is the label's width:
// by default half the control's width. The control is made as tall as its
// font needs, whatever the frame's height. Line feeds never enter the text:
// SetText("abc\n") gives Text() "abc". The text itself is held and edited
// by the control's text view, its child "_input_".
class BTextControl : public BControl {
public:
	BTextControl(BRect frame, const char* name, const char* label, const char* text,
		BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BTextControl() override;

	void SetText(const char* text);
	const char* Text() const;
	BTextView* TextView() const;
	// Gives the text field the keyboard focus.
	void MakeFocus(bool focus = true) override;

	float Divider() const;
	void SetDivider(float dividingLine);
	void SetAlignment(alignment forLabel, alignment forText);
	void GetAlignment(alignment* forLabel, alignment* forText) const;

private:
	friend class BWindow;

	void CreateWidget() override;
	// The text as edited on screen; the widget already shows it.
	void SetTextFromWidget(const char* text);
	// The text view's frame: right of the divider.
	BRect FieldFrame() const;

	BTextView* fTextView = nullptr;
	float fDivider;
	alignment fLabelAlignment = B_ALIGN_LEFT;
	alignment fTextAlignment = B_ALIGN_LEFT;
};

#endif
