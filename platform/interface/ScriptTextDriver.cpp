/*
 * Draws and measures text by choosing a font for each character. The driver remembers the face and
 * size FLTK sets and fetches the matching FontChain when it is next needed; chains are shared and
 * kept for reuse. Text is decoded into characters, the chain names a font for each, and neighbours
 * with the same font are drawn together. Drawing and measuring add up the same cached advances, so
 * the width reported for a text is the distance the pen moves when it is drawn.
 */
#include "ScriptTextDriver.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>
#include <FL/x.H>
#include <X11/Xft/Xft.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace BPrivate {

// The fonts that draw one FLTK font at one size: the best match first,
// then fontconfig's fallbacks for it, each opened when first needed.
class FontChain {
public:
	// Builds the list of candidates without opening a font. The substitutions must come before the
	// sort, because they fill in the configured aliases and the display's defaults that the sort
	// matches against.
	FontChain(Fl_Font face, Fl_Fontsize size)
	{
		FcPattern* pattern = PatternFor(face, size);
		FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
		XftDefaultSubstitute(fl_display, fl_screen, pattern);
		FcResult result;
		// FcTrue trims the list: a font that adds no characters to those of the fonts before it is
		// left out.
		FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
		if (sorted != nullptr) {
			for (int i = 0; i < sorted->nfont; i++)
				fCandidates.push_back({FcFontRenderPrepare(nullptr, pattern, sorted->fonts[i])});
			FcFontSetDestroy(sorted);
		}
		FcPatternDestroy(pattern);
	}

	FontChain(const FontChain&) = delete;
	FontChain& operator=(const FontChain&) = delete;

	// The font that draws `character`: the first that has it, else the
	// first of all (which draws its own sign for a missing glyph).
	XftFont* FontFor(FcChar32 character)
	{
		// The choice is remembered for each character, since drawing asks for it again while it
		// looks for the end of a run.
		auto known = fChoice.find(character);
		if (known != fChoice.end())
			return known->second;
		XftFont* chosen = nullptr;
		for (size_t i = 0; i < fCandidates.size() && chosen == nullptr; i++) {
			FcCharSet* characters = nullptr;
			if (FcPatternGetCharSet(fCandidates[i].pattern, FC_CHARSET, 0, &characters)
					!= FcResultMatch
				|| !FcCharSetHasChar(characters, character))
				continue;
			// If this font cannot be opened, chosen stays null and the search goes on with the
			// next candidate that has the character.
			chosen = Open(i);
		}
		if (chosen == nullptr)
			chosen = Primary();
		// Fallback choices are stored too, so a character that no font has costs one search. The
		// result is null only if the first font cannot be used either.
		fChoice[character] = chosen;
		return chosen;
	}

	XftFont* Primary() { return fCandidates.empty() ? nullptr : Open(0); }

	// The pen movement for one character on its own, in pixels; 0 when there is no font at all.
	// Neighbouring characters do not affect it, which is why it can be cached and summed.
	double Advance(FcChar32 character)
	{
		auto known = fAdvance.find(character);
		if (known != fAdvance.end())
			return known->second;
		XftFont* font = FontFor(character);
		double advance = 0;
		if (font != nullptr) {
			XGlyphInfo extents;
			XftTextExtents32(fl_display, font, &character, 1, &extents);
			advance = extents.xOff;
		}
		fAdvance[character] = advance;
		return advance;
	}

private:
	struct Candidate {
		FcPattern* pattern;
		XftFont* font = nullptr;
		// Remembers a failed opening, so that a null font is not tried again at each request.
		bool failed = false;
	};

	// FLTK's font names start with the style: ' ' regular, 'B' bold,
	// 'I' italic, 'P' bold italic; the rest is the family.
	static FcPattern* PatternFor(Fl_Font face, Fl_Fontsize size)
	{
		const char* name = Fl::get_font(face);
		if (name == nullptr || name[0] == '\0')
			name = " sans";
		char style = name[0];
		const char* family = name + 1;
		FcPattern* pattern = FcPatternCreate();
		FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
		FcPatternAddInteger(pattern, FC_WEIGHT,
			style == 'B' || style == 'P' ? FC_WEIGHT_BOLD : FC_WEIGHT_MEDIUM);
		FcPatternAddInteger(pattern, FC_SLANT,
			style == 'I' || style == 'P' ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
		// FLTK's font sizes are in pixels, so the size is not given in points, which would depend
		// on the screen's resolution.
		FcPatternAddDouble(pattern, FC_PIXEL_SIZE, size);
		return pattern;
	}

	XftFont* Open(size_t index)
	{
		Candidate& candidate = fCandidates[index];
		if (candidate.font == nullptr && !candidate.failed) {
			// Xft takes the pattern over, whether it opens a font or not.
			FcPattern* copy = FcPatternDuplicate(candidate.pattern);
			candidate.font = XftFontOpenPattern(fl_display, copy);
			if (candidate.font == nullptr) {
				FcPatternDestroy(copy);
				candidate.failed = true;
			}
		}
		return candidate.font;
	}

	std::vector<Candidate> fCandidates;
	std::unordered_map<FcChar32, XftFont*> fChoice;
	std::unordered_map<FcChar32, double> fAdvance;
};

namespace {

// The chains live as long as the display thread, which is the process.
FontChain& ChainFor(Fl_Font face, Fl_Fontsize size)
{
	static auto* chains = new std::map<std::pair<Fl_Font, Fl_Fontsize>, std::unique_ptr<FontChain>>;
	// The map holds pointers, so a chain stays at its address while others are added, and a driver
	// may keep a pointer to it.
	auto& chain = (*chains)[{face, size}];
	if (chain == nullptr)
		chain = std::make_unique<FontChain>(face, size);
	return *chain;
}

// The characters of UTF-8 text, as FLTK reads them (a stray byte stands
// for itself).
std::vector<FcChar32> Characters(const char* text, int length)
{
	std::vector<FcChar32> characters;
	const char* end = text + length;
	for (const char* p = text; p < end;) {
		int size = 1;
		characters.push_back(fl_utf8decode(p, end, &size));
		// A character of two bytes, such as U+00E9, moves p by 2. The step is at least 1, so the
		// loop ends whatever the decoder reports.
		p += size > 0 ? size : 1;
	}
	return characters;
}

// How far the pen moves over `characters`, drawn one after another.
double TotalAdvance(FontChain& chain, const std::vector<FcChar32>& characters)
{
	double total = 0;
	for (FcChar32 character : characters)
		total += chain.Advance(character);
	return total;
}

// One XftDraw serves all windows and is pointed at the given drawable on each call. It is created
// on first use, when FLTK's display and visual must already be set up.
XftDraw* DrawFor(Drawable drawable)
{
	static XftDraw* draw = nullptr;
	if (draw == nullptr)
		draw = XftDrawCreate(fl_display, drawable, fl_visual->visual, fl_colormap);
	else
		XftDrawChange(draw, drawable);
	return draw;
}

} // namespace

// The base class is told as well, so that FLTK's own record of the current font stays right.
// Dropping the chain makes the next use look up the one for the new face and size.
void ScriptTextDriver::font(Fl_Font face, Fl_Fontsize size)
{
	Fl_Xlib_Graphics_Driver::font(face, size);
	fFace = face;
	fSize = size;
	fChain = nullptr;
}

void ScriptTextDriver::draw(const char* text, int length, int x, int y)
{
	if (text == nullptr || length <= 0 || fl_window == 0)
		return;
	FontChain& chain = Chain();
	XftDraw* draw = DrawFor(fl_window);
	if (draw == nullptr)
		return;
	// Xft does not draw through FLTK's graphics context, so it has to be given the current clip
	// region itself.
	XftDrawSetClip(draw, fl_clip_region());
	uchar red;
	uchar green;
	uchar blue;
	Fl::get_color(Fl_Graphics_Driver::color(), red, green, blue);
	// Multiplying by 257 spreads 8 bits over 16 exactly: 0 stays 0, 128 becomes 32896 and 255
	// becomes 65535.
	XRenderColor renderColor = {static_cast<unsigned short>(red * 257),
		static_cast<unsigned short>(green * 257), static_cast<unsigned short>(blue * 257), 0xffff};
	XftColor color;
	color.pixel = fl_xpixel(Fl_Graphics_Driver::color());
	color.color = renderColor;

	std::vector<FcChar32> characters = Characters(text, length);
	double pen = x;
	size_t start = 0;
	// Each pass draws one run. Three characters in one font followed by two in another give the
	// runs 0 to 3 and 3 to 5, the end not included.
	while (start < characters.size()) {
		XftFont* font = chain.FontFor(characters[start]);
		size_t end = start + 1;
		while (end < characters.size() && chain.FontFor(characters[end]) == font)
			end++;
		if (font != nullptr) {
			XftDrawString32(draw, &color, font, static_cast<int>(pen + 0.5), y,
				characters.data() + start, static_cast<int>(end - start));
		}
		for (size_t i = start; i < end; i++)
			pen += chain.Advance(characters[i]);
		start = end;
	}
}

double ScriptTextDriver::width(const char* text, int length)
{
	if (text == nullptr || length <= 0)
		return 0;
	return TotalAdvance(Chain(), Characters(text, length));
}

double ScriptTextDriver::width(unsigned int character)
{
	return Chain().Advance(character);
}

void ScriptTextDriver::text_extents(const char* text, int length, int& dx, int& dy, int& w, int& h)
{
	dx = 0;
	// This is minus the ascent: with an ascent of 12 and a descent of 3, dy is -12 and h is 15.
	dy = -height() + descent();
	w = 0;
	h = height();
	if (text == nullptr || length <= 0)
		return;
	FontChain& chain = Chain();
	std::vector<FcChar32> characters = Characters(text, length);
	w = static_cast<int>(TotalAdvance(chain, characters) + 0.5);
	if (XftFont* font = chain.FontFor(characters.front())) {
		XGlyphInfo extents;
		XftTextExtents32(fl_display, font, characters.data(), 1, &extents);
		// Only the first character decides where the ink starts. Xft gives the distance from the
		// ink's left edge to the origin, so the sign is turned.
		dx = -extents.x;
	}
}

// The first font sets the line height even where fallback fonts draw the text. Without a font the
// size stands in, so lines still have a height.
int ScriptTextDriver::height()
{
	XftFont* font = Chain().Primary();
	return font != nullptr ? font->ascent + font->descent : fSize;
}

int ScriptTextDriver::descent()
{
	XftFont* font = Chain().Primary();
	return font != nullptr ? font->descent : 0;
}

FontChain& ScriptTextDriver::Chain()
{
	if (fChain == nullptr)
		fChain = &ChainFor(fFace, fSize);
	return *fChain;
}

void ScriptTextDriver::Install()
{
	static ScriptTextDriver* driver = new ScriptTextDriver;
	Fl_Display_Device* display = Fl_Display_Device::display_device();
	// FLTK's own driver is kept, not deleted: FLTK may still point at it.
	driver->fToolkitDriver = display->driver();
	display->driver(driver);
	// FLTK's drawing functions go through a global driver pointer, which set_current() takes from
	// the display device; it must follow the change of driver.
	display->set_current();
}

} // namespace BPrivate
