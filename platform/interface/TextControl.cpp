#include <TextControl.h>

#include <FL/Fl.H>
#include <FL/Fl_Group.H>

#include <algorithm>

#include <TextView.h>

#include "DisplayScale.h"
#include "LabelBox.h"
#include "ViewLink.h"
#include "WidgetLook.h"

namespace {

// The control is as tall as a line of the plain font in its field's frame.
constexpr float kControlHeight = BPrivate::kPlainLineHeight + 2 * BPrivate::kTextFieldFrame + 1;
// The space between a right-aligned label and the field, when the label
// leaves room for it.
constexpr int kLabelGap = 3;

// The control on screen: its label; the field is its text view's widget,
// made inside this group after it.
class TextControlGroup : public BPrivate::LinkedWidget<Fl_Group> {
public:
	TextControlGroup(BTextControl* control, const std::shared_ptr<BPrivate::ViewLink>& link) :
		LinkedWidget(link)
	{
		box(FL_FLAT_BOX);
		color(BPrivate::ToolkitColor(control->ViewColor()));
		resizable(nullptr);

		int divider = std::clamp(BPrivate::Scaled(control->Divider()), 0, w());
		alignment labelAlignment;
		control->GetAlignment(&labelAlignment, nullptr);
		// The label has the room left of the field; a label too long for
		// it stays inside the control, cut at the field.
		label = new BPrivate::LabelBox(x(), y(), divider, h(), BPrivate::Scaled(kLabelGap));
		BPrivate::SetPlainLabel(label, control->Label());
		label->align(BPrivate::InsideAlign(labelAlignment));
		if (!control->IsEnabled())
			deactivate();
		end();
	}

	BPrivate::LabelBox* label;
};

} // namespace

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
	BMessage* message, uint32 resizingMode, uint32 flags) :
	BControl(frame, name, label, message, resizingMode, flags),
	fDivider(frame.Width() / 2)
{
	if (frame.Height() < kControlHeight - 1)
		ResizeTo(frame.Width(), kControlHeight - 1);
	fTextView = new BTextView(FieldFrame(), "_input_", this);
	fTextView->SetText(text, false);
	AddChild(fTextView);
}

BTextControl::~BTextControl() = default;

void BTextControl::SetText(const char* text)
{
	fTextView->SetText(text, false);
}

const char* BTextControl::Text() const
{
	return fTextView->Text();
}

BTextView* BTextControl::TextView() const
{
	return fTextView;
}

void BTextControl::MakeFocus(bool focus)
{
	fTextView->MakeFocus(focus);
}

float BTextControl::Divider() const
{
	return fDivider;
}

void BTextControl::SetDivider(float dividingLine)
{
	fDivider = dividingLine;
	BRect field = FieldFrame();
	fTextView->MoveTo(field.left, field.top);
	fTextView->ResizeTo(field.Width(), field.Height());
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

BRect BTextControl::FieldFrame() const
{
	BRect bounds = Bounds();
	return BRect(std::clamp(fDivider, 0.0f, bounds.right), 0, bounds.right, bounds.bottom);
}

void BTextControl::CreateWidget()
{
	new TextControlGroup(this, Link());
}

void BTextControl::SetTextFromWidget(const char* text)
{
	fTextView->SetText(text, true);
}
