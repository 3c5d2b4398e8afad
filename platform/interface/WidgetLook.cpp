#include "WidgetLook.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace BPrivate {

namespace {

// Helvetica-like faces first, narrow enough for the platform's labels at
// the plain size; the last entry is whatever sans face fontconfig has.
struct FontChoice {
	const char* family;
	int size;
};
constexpr FontChoice kFontChoices[] = {
	{"Nimbus Sans", kPlainFontSize},
	{"DejaVu Sans Condensed", kPlainFontSize - 1},
	{"sans", kPlainFontSize - 2},
};

// The FLTK font name for a family: a leading space means the regular style.
// FLTK keeps the pointer, and the display thread draws until the process
// ends, so the name lives in storage that exit() does not destroy.
char sFontName[64];
int sFontSize = kPlainFontSize;

bool HasFamily(const char* family)
{
	FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
	if (pattern == nullptr)
		return false;
	FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);
	FcResult result;
	FcPattern* match = FcFontMatch(nullptr, pattern, &result);
	bool found = false;
	FcChar8* matched = nullptr;
	if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch)
		found = strcasecmp(reinterpret_cast<const char*>(matched), family) == 0;
	if (match != nullptr)
		FcPatternDestroy(match);
	FcPatternDestroy(pattern);
	return found;
}

} // namespace

Fl_Align InsideAlign(alignment which)
{
	switch (which) {
		case B_ALIGN_RIGHT:
			return FL_ALIGN_RIGHT | FL_ALIGN_INSIDE;
		case B_ALIGN_CENTER:
			return FL_ALIGN_CENTER | FL_ALIGN_INSIDE;
		default:
			return FL_ALIGN_LEFT | FL_ALIGN_INSIDE;
	}
}

Fl_Font PlainFont()
{
	return FL_FREE_FONT;
}

int PlainFontSize()
{
	return Scaled(sFontSize);
}

void SetUpPlainFont()
{
	const FontChoice* choice = &kFontChoices[std::size(kFontChoices) - 1];
	for (const FontChoice& candidate : kFontChoices) {
		if (HasFamily(candidate.family)) {
			choice = &candidate;
			break;
		}
	}
	snprintf(sFontName, sizeof(sFontName), " %s", choice->family);
	sFontSize = choice->size;
	Fl::set_font(PlainFont(), sFontName);
}

std::string LiteralLabel(const std::string& text, bool inButton)
{
	std::string label;
	for (char c : text) {
		if (c == '@' || (inButton && c == '&'))
			label += c;
		label += c;
	}
	return label;
}

void SetPlainLabel(Fl_Widget* widget, const std::string& text, bool inButton)
{
	widget->copy_label(LiteralLabel(text, inButton).c_str());
	widget->labelfont(PlainFont());
	widget->labelsize(PlainFontSize());
}

void DrawFrame(int x, int y, int w, int h, int line)
{
	if (w <= 0 || h <= 0)
		return;
	fl_rectf(x, y, w, std::min(line, h));
	fl_rectf(x, y + h - std::min(line, h), w, std::min(line, h));
	fl_rectf(x, y, std::min(line, w), h);
	fl_rectf(x + w - std::min(line, w), y, std::min(line, w), h);
}

ScreenBox TallEnoughForLabel(ScreenBox box, int padding)
{
	int height = PlainFontSize() + Scaled(padding);
	if (box.h < height) {
		box.y -= (height - box.h) / 2;
		box.h = height;
	}
	return box;
}

Fl_Color ToolkitColor(rgb_color color)
{
	return fl_rgb_color(color.red, color.green, color.blue);
}

} // namespace BPrivate
