/*
 * Shows a push button and tracks whether it is its window's default. CreateWidget() builds the
 * toolkit widget from the model's label, flags and enabled state, and a press is handed on through
 * PostControlInvoked(). Within a window, the window's own record says which button is the default;
 * without one, fWantsDefault holds the wish.
 */
#include <Button.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/fl_draw.H>

#include <Window.h>

#include "ViewLink.h"
#include "WidgetLook.h"

namespace {

// A push button; the default button gets a dark outline around its usual
// face, as the platform draws its default button heavier.
class ButtonWidget : public BPrivate::LinkedWidget<Fl_Button> {
public:
	ButtonWidget(BButton* button, const std::shared_ptr<BPrivate::ViewLink>& link) :
		LinkedWidget(link)
	{
		BPrivate::SetPlainLabel(this, button->Label(), true);
		visible_focus((button->Flags() & B_NAVIGABLE) != 0);
		if (!button->IsEnabled())
			deactivate();
		callback(Pressed);
	}

	void draw() override
	{
		if (!fLink->isDefaultButton) {
			Fl_Button::draw();
			return;
		}
		// The face sits one line inside the outline, so the whole frame is filled first, with the
		// parent's colour where there is a parent.
		const BView* under = View()->Parent() != nullptr ? View()->Parent() : View();
		fl_color(BPrivate::ToolkitColor(under->ViewColor()));
		fl_rectf(x(), y(), w(), h());
		int line = BPrivate::LineWidth();
		Fl_Boxtype face = value() != 0 ? fl_down(box()) : box();
		draw_box(face, x() + line, y() + line, w() - 2 * line, h() - 2 * line, color());
		fl_color(fl_rgb_color(64, 64, 64));
		BPrivate::DrawFrame(x(), y(), w(), h(), line);
		draw_label(x() + 2 * line, y() + 2 * line, w() - 4 * line, h() - 4 * line);
		if (Fl::focus() == this)
			draw_focus(face, x() + line, y() + line, w() - 2 * line, h() - 2 * line);
	}

private:
	static void Pressed(Fl_Widget* widget, void*)
	{
		BPrivate::PostControlInvoked(static_cast<ButtonWidget*>(widget)->View());
	}
};

} // namespace

BButton::~BButton() = default;

void BButton::MakeDefault(bool isDefault)
{
	fWantsDefault = isDefault;
	BWindow* window = Window();
	if (window == nullptr)
		return;
	// Turning the default off clears the window's record only when it names this button, so
	// another default button keeps its place.
	if (isDefault)
		window->SetDefaultButton(this);
	else if (window->DefaultButton() == this)
		window->SetDefaultButton(nullptr);
}

bool BButton::IsDefault() const
{
	BWindow* window = Window();
	return window != nullptr ? window->DefaultButton() == this : fWantsDefault;
}

void BButton::CreateWidget()
{
	new ButtonWidget(this, Link());
}
