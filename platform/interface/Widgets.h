#ifndef FOLDTALLY_PLATFORM_INTERFACE_WIDGETS_H
#define FOLDTALLY_PLATFORM_INTERFACE_WIDGETS_H

#include <FL/Enumerations.H>
#include <FL/Fl_Widget.H>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <InterfaceDefs.h>
#include <Rect.h>
#include <SupportDefs.h>

class BView;

namespace BPrivate {

// The grey of the platform's panels, and so of every window background.
constexpr rgb_color kViewGrey = {216, 216, 216, 255};

// The plain font: the size that every label is drawn in, and the line
// height that the layer counts on without asking the display (a text
// control is made that tall, plus its field's frame).
constexpr int kPlainFontSize = 11;
constexpr float kPlainLineHeight = 13;
constexpr float kTextFieldFrame = 3;

// The FLTK font of the plain font; chosen when the display starts.
// The view named `name` among `children` and, depth first, their own
// children; null when there is none.
BView* FindViewAmong(const std::vector<BView*>& children, const char* name);

// FLTK's alignment for a text set inside its frame.
Fl_Align InsideAlign(alignment which);

Fl_Font PlainFont();
int PlainFontSize();
void SetUpPlainFont();

// The messages that a widget's callback posts to its window's looper (the
// display thread never changes the model itself). "view" holds the BView.
enum : uint32 {
	kControlValueChanged = '_fvc', // "value": the new value
	kControlTextChanged = '_ftc',  // "text": the new text
	kControlInvoked = '_fci',      // the control was used: send its message
};

// A rectangle of the screen, in its pixels.
struct ScreenBox {
	int x;
	int y;
	int w;
	int h;
};

// What ties a view to its widget. The widget pointer is only read and
// written in the display thread; the widget clears it when it is deleted.
struct ViewLink {
	explicit ViewLink(BView* owner) : view(owner) {}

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
template <typename Base> class LinkedWidget : public Base {
public:
	explicit LinkedWidget(const std::shared_ptr<ViewLink>& link)
	    : LinkedWidget(link, link->ScreenFrame())
	{
	}
	LinkedWidget(std::shared_ptr<ViewLink> link, const ScreenBox& box)
	    : Base(box.x, box.y, box.w, box.h), fLink(std::move(link))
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

// Posts to the window of `view` one of the control messages above.
void PostControlValue(BView* view, int32 value);
void PostControlText(BView* view, const char* text);
void PostControlInvoked(BView* view);

// FLTK reads '@' as the start of a symbol in any label, and '&' as a
// shortcut mark in a button's; the kits' labels mean them literally.
std::string LiteralLabel(const std::string& text, bool inButton = false);
// Gives `widget` the label `text`, meant literally, in the plain font.
void SetPlainLabel(Fl_Widget* widget, const std::string& text, bool inButton = false);

// Window coordinates of a frame's pixels: the frame's edges are inclusive.
inline int Pixel(float coordinate)
{
	return static_cast<int>(std::floor(coordinate + 0.5f));
}
inline int PixelWidth(const BRect& frame)
{
	return Pixel(frame.right) - Pixel(frame.left) + 1;
}
inline int PixelHeight(const BRect& frame)
{
	return Pixel(frame.bottom) - Pixel(frame.top) + 1;
}

// Where a frame in window coordinates lies on screen, in pixels of the
// screen: scaled by the desktop's factor.
ScreenBox ScaledFrame(const BRect& frame);
// `box` made at least as tall as the plain font's size and `padding` (in
// the platform's coordinates), centred on where it was: a label may need
// more room than the frame its caller gave.
ScreenBox TallEnoughForLabel(ScreenBox box, int padding);

// The width of a line of one pixel in the platform's coordinates, at the
// desktop's scale; and a rectangle's outline drawn with lines that wide
// inside (x, y, w, h), in the current colour.
int LineWidth();
void DrawFrame(int x, int y, int w, int h, int line);

// FLTK's colour for `color`; FLTK's colours have no alpha.
Fl_Color ToolkitColor(rgb_color color);

} // namespace BPrivate

#endif
