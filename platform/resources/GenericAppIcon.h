#ifndef FOLDTALLY_PLATFORM_GENERIC_APP_ICON_H
#define FOLDTALLY_PLATFORM_GENERIC_APP_ICON_H

#include <AppFileInfo.h>

#include "IconArt.h"

namespace BPrivate {

// The icon the Tracker shows for an application that has none of its own:
// a window with a diamond in it, 32 or 16 pixels square.
const IconArt& GenericAppIcon(icon_size which);

} // namespace BPrivate

#endif
