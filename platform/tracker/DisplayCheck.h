#ifndef FOLDTALLY_PLATFORM_TRACKER_DISPLAY_CHECK_H
#define FOLDTALLY_PLATFORM_TRACKER_DISPLAY_CHECK_H

#include <string>

// True when the display named by DISPLAY can be opened; otherwise false,
// with the reason in `problem`.
bool CheckDisplay(std::string* problem);

#endif
