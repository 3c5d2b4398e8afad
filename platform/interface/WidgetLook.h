#ifndef FOLDTALLY_PLATFORM_INTERFACE_WIDGET_LOOK_H
#define FOLDTALLY_PLATFORM_INTERFACE_WIDGET_LOOK_H

#include <FL/Enumerations.H>

#include <cmath>
#include <string>

#include <InterfaceDefs.h>
#include <Rect.h>
#include <SupportDefs.h>

class Fl_Widget;

// How the kits' views look on screen: their colours, the plain font and
// the labels drawn in it, and the pixels that frames cover.
namespace BPrivate {

// The grey of the platform's panels, and so of every window background.
constexpr rgb_color kViewGrey = {216, 216, 216, 255};

// FLTK's colour for `color`; FLTK's colours have no alpha.
Fl_Color ToolkitColor(rgb_color color);

// The plain font: the size that every label is drawn in, and the line
// height that the layer counts on without asking the display (a text
// control is made that tall, plus its field's frame).
constexpr int kPlainFontSize = 11;
constexpr float kPlainLineHeight = 13;
constexpr float kTextFieldFrame = 3;

// The FLTK font of the plain font, and its size on screen; chosen when the
// display starts (SetUpPlainFont), from the faces fontconfig has.
Fl_Font PlainFont();
int PlainFontSize();
void SetUpPlainFont();

// FLTK reads '@' as the start of a symbol in any label, and '&' as a
// shortcut mark in a button's; the kits' labels mean them literally.
std::string LiteralLabel(const std::string& text, bool inButton = false);
// Gives `widget` the label `text`, meant literally, in the plain font.
void SetPlainLabel(Fl_Widget* widget, const std::string& text, bool inButton = false);
// FLTK's alignment for a text set inside its frame.
Fl_Align InsideAlign(alignment which);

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

// A rectangle of the screen, in its pixels.
struct ScreenBox {
	int x;
	int y;
	int w;
	int h;
};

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

} // namespace BPrivate

#endif
