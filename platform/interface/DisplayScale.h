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
// screen. Asked once, on first use.
float DisplayScale();

// What the scale is made of, in order of precedence: GDK_SCALE, then
// QT_SCALE_FACTOR (both as the toolkits read them: null or unparsable
// means unset), then the Xft.dpi resource over 96, then the screen's own
// resolution over 96 (rounded to a quarter, and only when well above 96,
// since servers often report a resolution that nobody chose). `xftDpi` and
// `screenDpi` are 0 when unknown. The result is at least 1 and at most 8.
float ScaleFromSettings(const char* gdkScale, const char* qtScaleFactor, double xftDpi,
	double screenDpi);

// A length in the platform's coordinates, in screen pixels.
int Scaled(float length);
// The same at a scale already asked of DisplayScale(), for loops that
// scale many lengths and would otherwise ask it for each.
inline int ScaledBy(float length, float scale)
{
	return static_cast<int>(std::lround(length * scale));
}
// The screen pixel at which the platform's pixel `coordinate` starts.
int ScaledEdge(float coordinate);
// The screen pixels that the platform's pixels from `first` to `last`
// (inclusive, as frames count them) cover.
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
