/*
 * Finds the desktop's scale factor and turns coordinates and lengths into screen pixels with it.
 * DisplayScale() caches the factor under a lock; when it must ask, AskedScale() collects the
 * environment and X server settings and ScaleFromSettings() chooses among them.
 */
#include "DisplayScale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "InterfaceTestHooks.h"

namespace BPrivate {

namespace {

constexpr double kBaseDpi = 96;
constexpr float kLargestScale = 8;
// A screen's own resolution counts only from here up.
constexpr double kLeastScreenDpiForScale = 1.25 * kBaseDpi;

std::mutex sScaleLock;
float sScale = 0;
// DisplayScaleForgottenForTesting() when sScale was asked.
uint32 sScaleForgotten = 0;

// A positive number, or 0.
double ParsedNumber(const char* text)
{
	if (text == nullptr || text[0] == '\0')
		return 0;
	char* end = nullptr;
	double value = strtod(text, &end);
	// The whole text must be one finite number above zero: "2x", "inf" and "-1" all give 0.
	if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0)
		return 0;
	return value;
}

double XftDpi(Display* display)
{
	const char* resources = XResourceManagerString(display);
	if (resources == nullptr)
		return 0;
	XrmInitialize();
	XrmDatabase database = XrmGetStringDatabase(resources);
	if (database == nullptr)
		return 0;
	char* type = nullptr;
	XrmValue value {};
	double dpi = 0;
	if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) != 0 && value.addr != nullptr)
		dpi = ParsedNumber(value.addr);
	// The value found points into the database, so it is parsed before this call frees it.
	XrmDestroyDatabase(database);
	return dpi;
}

double ScreenDpi(Display* display)
{
	int screen = DefaultScreen(display);
	int millimetres = DisplayWidthMM(display, screen);
	if (millimetres <= 0)
		return 0;
	// An inch has 25.4 mm: 3840 pixels across 600 mm give about 163 dpi.
	return DisplayWidth(display, screen) * 25.4 / millimetres;
}

float AskedScale()
{
	double xftDpi = 0;
	double screenDpi = 0;
	// Offscreen runs need no X server; both numbers then stay 0, meaning unknown.
	if (!OffscreenWindowsForTesting()) {
		if (Display* display = XOpenDisplay(nullptr)) {
			xftDpi = XftDpi(display);
			screenDpi = ScreenDpi(display);
			XCloseDisplay(display);
		}
	}
	return ScaleFromSettings(getenv("GDK_SCALE"), getenv("QT_SCALE_FACTOR"), xftDpi, screenDpi);
}

} // namespace

float ScaleFromSettings(const char* gdkScale, const char* qtScaleFactor, double xftDpi,
	double screenDpi)
{
	// The first usable setting decides alone. GDK_SCALE=0.5 floors to 0 and is clamped to 1,
	// without a look at QT_SCALE_FACTOR. A screen of 163 dpi gives about 1.7, rounded to 1.75.
	double scale = 1;
	if (double gdk = ParsedNumber(gdkScale); gdk > 0)
		scale = std::floor(gdk);
	else if (double qt = ParsedNumber(qtScaleFactor); qt > 0)
		scale = qt;
	else if (xftDpi > 0)
		scale = xftDpi / kBaseDpi;
	else if (screenDpi >= kLeastScreenDpiForScale)
		scale = std::round(screenDpi / kBaseDpi * 4) / 4;
	return static_cast<float>(std::clamp(scale, 1.0, static_cast<double>(kLargestScale)));
}

float DisplayScale()
{
	std::lock_guard guard(sScaleLock);
	uint32 forgotten = DisplayScaleForgottenForTesting();
	// Zero marks a scale not asked yet; a real one is at least 1.
	if (sScale == 0 || forgotten != sScaleForgotten) {
		sScale = AskedScale();
		sScaleForgotten = forgotten;
	}
	return sScale;
}

int Scaled(float length)
{
	return ScaledBy(length, DisplayScale());
}

int LineWidth()
{
	return std::max(1, Scaled(1));
}

ScreenBox ScaledFrame(const BRect& frame)
{
	return {ScaledEdge(frame.left), ScaledEdge(frame.top), ScaledWidth(frame), ScaledHeight(frame)};
}

int ScaledEdge(float coordinate)
{
	return static_cast<int>(std::lround(Pixel(coordinate) * DisplayScale()));
}

int ScaledSpan(float first, float last)
{
	float scale = DisplayScale();
	// Both ends are rounded separately. At scale 1.5, pixels 0 to 2 span 5 and pixels 3 to 5 span
	// 4, starting at 5, so neither gap nor overlap appears.
	return static_cast<int>(std::lround((Pixel(last) + 1) * scale))
		- static_cast<int>(std::lround(Pixel(first) * scale));
}

} // namespace BPrivate
