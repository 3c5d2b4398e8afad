#include <CheckBox.h>

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>

#include "ViewLink.h"
#include "WidgetLook.h"

namespace {

// The check box on screen: FLTK's, on the colour of the view it sits in,
// at least as tall as the plain font needs (a label may be taller than the
// frame the caller gave; the box stays centred on the frame).
class CheckBoxWidget : public BPrivate::LinkedWidget<Fl_Check_Button> {
public:
	CheckBoxWidget(BCheckBox* checkBox, const std::shared_ptr<BPrivate::ViewLink>& link) :
		LinkedWidget(link, BPrivate::TallEnoughForLabel(link->ScreenFrame(), 5))
	{
		BPrivate::SetPlainLabel(this, checkBox->Label());
		box(FL_FLAT_BOX);
		color(BPrivate::ToolkitColor(checkBox->ViewColor()));
		value(checkBox->Value() != B_CONTROL_OFF);
		visible_focus((checkBox->Flags() & B_NAVIGABLE) != 0);
		if (!checkBox->IsEnabled())
			deactivate();
		callback(Toggled);
		when(FL_WHEN_CHANGED);
	}

private:
	static void Toggled(Fl_Widget* widget, void*)
	{
		auto* self = static_cast<CheckBoxWidget*>(widget);
		BPrivate::PostControlValue(self->View(), self->value() != 0 ? B_CONTROL_ON : B_CONTROL_OFF);
	}
};

} // namespace

BCheckBox::~BCheckBox() = default;

void BCheckBox::SetValue(int32 value)
{
	int32 state = value != B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF;
	BControl::SetValue(state);
	BPrivate::UpdateWidget(Link(),
		[state](Fl_Widget* widget) { static_cast<Fl_Check_Button*>(widget)->value(state); });
}

void BCheckBox::CreateWidget()
{
	new CheckBoxWidget(this, Link());
}
