#ifndef FOLDTALLY_PLATFORM_INTERFACE_WINDOW_ICON_H
#define FOLDTALLY_PLATFORM_INTERFACE_WINDOW_ICON_H

#include <memory>
#include <vector>

class Fl_RGB_Image;
class Fl_Window;

namespace BPrivate {

// The X class that every window of the kit carries (WM_CLASS "foldtally",
// "Foldtally"), which desktop entries name as StartupWMClass.
constexpr const char* kWindowClassName = "foldtally";

// The icons of the application file that holds `code` (any address in it,
// such as a window's virtual table): its large and mini icons from its
// resources, as true-colour images with transparency. Empty when that file
// has no icon.
std::vector<std::unique_ptr<Fl_RGB_Image>> ApplicationIcons(const void* code);

// Gives `window` those icons; the first window to get any also makes them
// the icons of the windows that have none of their own (the alerts).
// Display thread only.
void SetWindowIcons(Fl_Window* window, const void* code);

} // namespace BPrivate

#endif
