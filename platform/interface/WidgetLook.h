#ifndef FOLDTALLY_PLATFORM_INTERFACE_WIDGET_LOOK_H
#define FOLDTALLY_PLATFORM_INTERFACE_WIDGET_LOOK_H

#include <FL/Enumerations.H>

#include <string>

#include <InterfaceDefs.h>
#include <SupportDefs.h>

#include "DisplayScale.h"

class Fl_Widget;

// How the kits' views look on screen: their colours, the plain font and
// the labels drawn in it, and their outlines. Where they lie on screen is
// DisplayScale.h's.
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

// `box` made at least as tall as the plain font's size and `padding` (in
// the platform's coordinates), centred on where it was: a label may need
// more room than the frame its caller gave.
ScreenBox TallEnoughForLabel(ScreenBox box, int padding);

// A rectangle's outline drawn with lines `line` pixels wide inside (x, y,
// w, h), in the current colour.
void DrawFrame(int x, int y, int w, int h, int line);

} // namespace BPrivate

#endif
