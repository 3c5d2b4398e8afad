#include <TextControl.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>

#include <algorithm>

#include "DisplayScale.h"
#include "Widgets.h"

namespace {

// The control is as tall as a line of the plain font in its field's frame.
constexpr float kControlHeight = BPrivate::kPlainLineHeight + 2 * BPrivate::kTextFieldFrame + 1;
// The space between the label and the field.
constexpr int kLabelGap = 3;

std::string WithoutLineFeeds(const char* text)
{
	std::string result = text != nullptr ? text : "";
	result.erase(std::remove(result.begin(), result.end(), '\n'), result.end());
	return result;
}

// The editable field. Every change goes to the model (through the window's
// thread); leaving the field after a change, or Enter, counts as using the
// control and sends its message.
class TextField : public Fl_Input {
public:
	TextField(BView* control, int x, int y, int w, int h) : Fl_Input(x, y, w, h), fControl(control)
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
		if (event == FL_KEYBOARD && fModified &&
		    (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
			fModified = false;
			BPrivate::PostControlInvoked(fControl);
		}
		return Fl_Input::handle(event);
	}

private:
	static void Changed(Fl_Widget* widget, void*)
	{
		auto* self = static_cast<TextField*>(widget);
		std::string text = WithoutLineFeeds(self->value());
		if (text != self->value())
			self->value(text.c_str());
		self->fModified = true;
		BPrivate::PostControlText(self->fControl, text.c_str());
	}

	BView* fControl;
	bool fModified = false;
};

class TextControlGroup : public BPrivate::LinkedWidget<Fl_Group> {
public:
	TextControlGroup(BTextControl* control, std::shared_ptr<BPrivate::ViewLink> link, int x, int y,
	                 int w, int h)
	    : LinkedWidget(std::move(link), x, y, w, h)
	{
		rgb_color background = control->ViewColor();
		Fl_Color color = BPrivate::ToolkitColor(background.red, background.green, background.blue);
		box(FL_FLAT_BOX);
		this->color(color);
		resizable(nullptr);

		int divider = std::clamp(BPrivate::Scaled(control->Divider()), 0, w);
		alignment labelAlignment;
		alignment textAlignment;
		control->GetAlignment(&labelAlignment, &textAlignment);
		label = new Fl_Box(x, y, std::max(divider - BPrivate::Scaled(kLabelGap), 0), h);
		label->box(FL_NO_BOX);
		label->copy_label(BPrivate::LiteralLabel(control->Label()).c_str());
		label->labelfont(BPrivate::PlainFont());
		label->labelsize(BPrivate::PlainFontSize());
		label->align(BPrivate::InsideAlign(labelAlignment));

		field = new TextField(control, x + divider, y, w - divider, h);
		field->textfont(BPrivate::PlainFont());
		field->textsize(BPrivate::PlainFontSize());
		ShowText(control->Text());
		field->visible_focus((control->Flags() & B_NAVIGABLE) != 0);
		if (!control->IsEnabled())
			field->deactivate();
		end();
	}

	// A new text shows from its start, as the platform's fields show it.
	void ShowText(const char* text)
	{
		field->value(text);
		field->position(0);
	}

	Fl_Box* label;
	TextField* field;
};

} // namespace

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fText(WithoutLineFeeds(text)),
      fDivider(frame.Width() / 2)
{
	if (frame.Height() < kControlHeight - 1)
		ResizeTo(frame.Width(), kControlHeight - 1);
}

BTextControl::~BTextControl() = default;

void BTextControl::SetText(const char* text)
{
	fText = WithoutLineFeeds(text);
	std::string shown = fText;
	BPrivate::UpdateWidget(Link(), [shown](Fl_Widget* widget) {
		static_cast<TextControlGroup*>(widget)->ShowText(shown.c_str());
	});
}

const char* BTextControl::Text() const
{
	return fText.c_str();
}

float BTextControl::Divider() const
{
	return fDivider;
}

void BTextControl::SetDivider(float dividingLine)
{
	fDivider = dividingLine;
	Invalidate();
}

void BTextControl::SetAlignment(alignment forLabel, alignment forText)
{
	fLabelAlignment = forLabel;
	fTextAlignment = forText;
	BPrivate::UpdateWidget(Link(), [forLabel](Fl_Widget* widget) {
		static_cast<TextControlGroup*>(widget)->label->align(BPrivate::InsideAlign(forLabel));
	});
}

void BTextControl::GetAlignment(alignment* forLabel, alignment* forText) const
{
	if (forLabel != nullptr)
		*forLabel = fLabelAlignment;
	if (forText != nullptr)
		*forText = fTextAlignment;
}

void BTextControl::CreateWidget()
{
	BPrivate::ScreenBox box = BPrivate::ScaledFrame(WindowFrame());
	new TextControlGroup(this, Link(), box.x, box.y, box.w, box.h);
}

void BTextControl::SetTextFromWidget(const char* text)
{
	fText = WithoutLineFeeds(text);
}
