#include <TextView.h>

#include <FL/Fl.H>
#include <FL/Fl_Input.H>

#include <algorithm>
#include <string>

#include <TextControl.h>

#include "ViewLink.h"
#include "WidgetLook.h"

namespace {

// A field's text is one line: line feeds set or pasted into it are left out.
std::string WithoutLineFeeds(std::string text)
{
	text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
	return text;
}

// The editable field. Every change goes to the control's model (through
// the window's thread); leaving the field after a change, or Enter, counts
// as using the control and sends its message.
class TextField : public BPrivate::LinkedWidget<Fl_Input> {
public:
	TextField(const std::shared_ptr<BPrivate::ViewLink>& link, BView* control) :
		LinkedWidget(link),
		fControl(control)
	{
		callback(Changed);
		when(FL_WHEN_CHANGED);
	}

	int handle(int event) override
	{
		if (event == FL_UNFOCUS && fModified) {
			fModified = false;
			BPrivate::PostControlInvoked(fControl);
		}
		if (event == FL_KEYBOARD && fModified
			&& (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
			fModified = false;
			BPrivate::PostControlInvoked(fControl);
		}
		return Fl_Input::handle(event);
	}

	// A new text shows from its start, as the platform's fields show it.
	void ShowText(const char* text)
	{
		value(text);
		position(0);
	}

private:
	static void Changed(Fl_Widget* widget, void*)
	{
		auto* self = static_cast<TextField*>(widget);
		std::string text = self->value();
		std::string oneLine = WithoutLineFeeds(text);
		if (oneLine != text)
			self->value(oneLine.c_str());
		self->fModified = true;
		BPrivate::PostControlText(self->fControl, oneLine.c_str());
	}

	BView* fControl;
	bool fModified = false;
};

} // namespace

BTextView::BTextView(BRect frame, const char* name, BTextControl* control) :
	BView(frame, name, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, control->Flags()),
	fControl(control)
{
}

BTextView::~BTextView() = default;

const char* BTextView::Text() const
{
	return fText.c_str();
}

int32 BTextView::TextLength() const
{
	return static_cast<int32>(fText.size());
}

void BTextView::Select(int32 startOffset, int32 endOffset)
{
	int32 start = std::clamp(startOffset, 0, TextLength());
	int32 end = std::clamp(endOffset, start, TextLength());
	BPrivate::UpdateWidget(Link(), [start, end](Fl_Widget* widget) {
		// FLTK's caret is the selection's moving end; the platform's
		// selection ends where it was made.
		static_cast<Fl_Input*>(widget)->position(end, start);
	});
}

void BTextView::SelectAll()
{
	Select(0, TextLength());
}

void BTextView::CreateWidget()
{
	auto* field = new TextField(Link(), fControl);
	field->textfont(BPrivate::PlainFont());
	field->textsize(BPrivate::PlainFontSize());
	field->ShowText(fText.c_str());
	field->visible_focus((Flags() & B_NAVIGABLE) != 0);
}

void BTextView::SetText(const char* text, bool fromWidget)
{
	fText = WithoutLineFeeds(text != nullptr ? text : "");
	if (fromWidget)
		return;
	std::string shown = fText;
	BPrivate::UpdateWidget(Link(),
		[shown](Fl_Widget* widget) { static_cast<TextField*>(widget)->ShowText(shown.c_str()); });
}
