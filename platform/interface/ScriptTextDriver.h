#ifndef FOLDTALLY_PLATFORM_INTERFACE_SCRIPT_TEXT_DRIVER_H
#define FOLDTALLY_PLATFORM_INTERFACE_SCRIPT_TEXT_DRIVER_H

#include <FL/Fl_Device.H>

namespace BPrivate {

class FontChain;

// FLTK's X drawing, with text drawn and measured in any script the system
// has fonts for. FLTK 1.3 draws a string with one font, and a character
// that font lacks comes out blank; here each character missing from the
// chosen font is drawn with the first font in fontconfig's fallback order
// for that font that has it, run by run. Everything else is FLTK's own.
// Display thread only.
class ScriptTextDriver : public Fl_Xlib_Graphics_Driver {
public:
	void font(Fl_Font face, Fl_Fontsize size) override;
	void draw(const char* text, int length, int x, int y) override;
	double width(const char* text, int length) override;
	double width(unsigned int character) override;
	void text_extents(const char* text, int length, int& dx, int& dy, int& w, int& h) override;
	int height() override;
	int descent() override;

	// Makes this driver the display's, for every window drawn from now on.
	static void Install();

private:
	// The fonts of the current face and size, looked up on first use after
	// each font().
	FontChain& Chain();

	// FLTK's own driver, which this one replaces. Nothing reads it: it is
	// held so that the driver stays reachable and leak checkers do not
	// report it. A static variable that is only written would not do: the
	// optimiser drops it.
	Fl_Graphics_Driver* fToolkitDriver = nullptr;
	FontChain* fChain = nullptr;
	Fl_Font fFace = 0;
	Fl_Fontsize fSize = 0;
};

} // namespace BPrivate

#endif
