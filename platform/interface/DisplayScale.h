#ifndef FOLDTALLY_PLATFORM_INTERFACE_DISPLAY_SCALE_H
#define FOLDTALLY_PLATFORM_INTERFACE_DISPLAY_SCALE_H

#include <Rect.h>

#include <cmath>

namespace BPrivate {

// The desktop's scale factor. The program lays its windows out in the
// platform's coordinates, made for screens of about 96 dpi; the layer
// multiplies every frame, font size, line width and icon by this factor on
// the way to the screen, and divides the screen's size by it on the way
// back (BScreen), so that a window keeps its physical size on a dense
// screen. Asked once, on first use. Every rule of that scaling is here:
// the factor, the pixel a coordinate names, and lengths and frames on the
// screen.
float DisplayScale();

// What the scale is made of, in order of precedence: GDK_SCALE, then
// QT_SCALE_FACTOR (both as the toolkits read them: null or unparsable
// means unset), then the Xft.dpi resource over 96, then the screen's own
// resolution over 96 (rounded to a quarter, and only when well above 96,
// since servers often report a resolution that nobody chose). `xftDpi` and
// `screenDpi` are 0 when unknown. The result is at least 1 and at most 8.
float ScaleFromSettings(const char* gdkScale, const char* qtScaleFactor, double xftDpi,
	double screenDpi);

// Window coordinates of a frame's pixels: the frame's edges are inclusive,
// and a coordinate names the pixel it rounds to.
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

// A length in the platform's coordinates, in screen pixels.
int Scaled(float length);
// The same at a scale already asked of DisplayScale(), for loops that
// scale many lengths and would otherwise ask it for each.
inline int ScaledBy(float length, float scale)
{
	return static_cast<int>(std::lround(length * scale));
}
// The width of a line of one pixel in the platform's coordinates: at least
// one screen pixel.
int LineWidth();

// A rectangle of the screen, in its pixels.
struct ScreenBox {
	int x;
	int y;
	int w;
	int h;
};

// Where a frame in window coordinates lies on screen. Its edges are scaled,
// not its size, so that frames side by side stay side by side: the frame
// starts at the screen pixel where its first pixel starts (ScaledEdge) and
// covers the screen pixels up to where its last pixel ends (ScaledSpan).
ScreenBox ScaledFrame(const BRect& frame);
int ScaledEdge(float coordinate);
int ScaledSpan(float first, float last);
inline int ScaledWidth(const BRect& frame)
{
	return ScaledSpan(frame.left, frame.right);
}
inline int ScaledHeight(const BRect& frame)
{
	return ScaledSpan(frame.top, frame.bottom);
}

} // namespace BPrivate

#endif
