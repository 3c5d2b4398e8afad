#ifndef FOLDTALLY_PLATFORM_INTERFACE_WINDOW_ICON_H
#define FOLDTALLY_PLATFORM_INTERFACE_WINDOW_ICON_H

class Fl_Window;

namespace BPrivate {

// The X class that every window of the kit carries (WM_CLASS "foldtally",
// "Foldtally"), which desktop entries name as StartupWMClass.
constexpr const char* kWindowClassName = "foldtally";

// Gives `window` the large and mini icons of the application file that
// holds `code` (any address in it, such as a window's virtual table), if
// that file has any; the first window to get some also makes them the
// icons of the windows that have none of their own (the alerts).
// Display thread only.
void SetWindowIcons(Fl_Window* window, const void* code);

} // namespace BPrivate

#endif
