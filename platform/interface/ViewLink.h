#ifndef FOLDTALLY_PLATFORM_INTERFACE_VIEW_LINK_H
#define FOLDTALLY_PLATFORM_INTERFACE_VIEW_LINK_H

#include <FL/Fl_Widget.H>

#include <functional>
#include <memory>
#include <vector>

#include <SupportDefs.h>

#include "DisplayScale.h"

class BView;

// The model-to-widget link: how a view and its FLTK widget reach each
// other, and the messages by which a widget tells its view's window what
// the user did.
namespace BPrivate {

// What ties a view to its widget. The widget pointer is only read and
// written in the display thread; the widget clears it when it is deleted.
struct ViewLink {
	explicit ViewLink(BView* owner) :
		view(owner)
	{
	}

	// Makes the widgets of `view` and its descendants inside the current
	// widget group; removes them again. Display thread only.
	static void Realise(BView* view);
	static void Unrealise(BView* view);

	// Where the view's frame lies on screen.
	ScreenBox ScreenFrame() const;

	BView* const view;
	Fl_Widget* widget = nullptr;
	// Whether the widget shows the window's default button.
	bool isDefaultButton = false;
};

// A widget that clears its view's link when it goes. It covers the view's
// frame on screen, or `box` when given.
template <typename Base>
class LinkedWidget : public Base {
public:
	explicit LinkedWidget(const std::shared_ptr<ViewLink>& link) :
		LinkedWidget(link, link->ScreenFrame())
	{
	}
	LinkedWidget(std::shared_ptr<ViewLink> link, const ScreenBox& box) :
		Base(box.x, box.y, box.w, box.h),
		fLink(std::move(link))
	{
		fLink->widget = this;
	}
	~LinkedWidget() override { fLink->widget = nullptr; }

	BView* View() const { return fLink->view; }

protected:
	std::shared_ptr<ViewLink> fLink;
};

// Shows a model change on the view's widget, if it has one; runs in the
// display thread later, so `update` must capture what it needs by value.
void UpdateWidget(const std::shared_ptr<ViewLink>& link, std::function<void(Fl_Widget*)> update);

// The messages that a widget's callback posts to its window's looper (the
// display thread never changes the model itself). "view" holds the BView.
enum : uint32 {
	kControlValueChanged = '_fvc', // "value": the new value
	kControlTextChanged = '_ftc', // "text": the new text
	kControlInvoked = '_fci', // the control was used: send its message
};

// Posts to the window of `view` one of the control messages above.
void PostControlValue(BView* view, int32 value);
void PostControlText(BView* view, const char* text);
void PostControlInvoked(BView* view);

// The view named `name` among `children` and, depth first, their own
// children; null when there is none. BView and BWindow search their
// children with it.
BView* FindViewAmong(const std::vector<BView*>& children, const char* name);
// The child at `index` of `children`, or null when there is none there; for
// BView's and BWindow's ChildAt().
BView* ViewAt(const std::vector<BView*>& children, int32 index);

} // namespace BPrivate

#endif
