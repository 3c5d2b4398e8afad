/*
 * Shows a fixed text, kept in the view and copied to a widget. CreateWidget() builds the widget
 * from the view's current text, colour and alignment; a later SetText() changes the view's copy
 * first and then updates the widget through the link.
 */
#include <StringView.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>

#include "ViewLink.h"
#include "WidgetLook.h"

namespace {

// The text on the view colour; at least as tall as the plain font needs,
// centred on the frame.
class StringWidget : public BPrivate::LinkedWidget<Fl_Box> {
public:
	StringWidget(BStringView* view, const std::shared_ptr<BPrivate::ViewLink>& link) :
		LinkedWidget(link, BPrivate::TallEnoughForLabel(link->ScreenFrame(), 4))
	{
		box(FL_FLAT_BOX);
		color(BPrivate::ToolkitColor(view->ViewColor()));
		BPrivate::SetPlainLabel(this, view->Text());
		align(BPrivate::InsideAlign(view->Alignment()));
	}
};

} // namespace

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
	uint32 flags) :
	BView(frame, name, resizingMode, flags),
	fText(text != nullptr ? text : "")
{
}

BStringView::~BStringView() = default;

void BStringView::SetText(const char* text)
{
	fText = text != nullptr ? text : "";
	std::string shown = BPrivate::LiteralLabel(fText);
	// The function carries its own copy of the text, and copy_label() makes the widget keep
	// another, so neither depends on fText later.
	BPrivate::UpdateWidget(Link(),
		[shown](Fl_Widget* widget) { widget->copy_label(shown.c_str()); });
}

const char* BStringView::Text() const
{
	return fText.c_str();
}

alignment BStringView::Alignment() const
{
	return fAlignment;
}

void BStringView::CreateWidget()
{
	new StringWidget(this, Link());
}
