#ifndef FOLDTALLY_PLATFORM_FIND_DIRECTORY_H
#define FOLDTALLY_PLATFORM_FIND_DIRECTORY_H

#include <SupportDefs.h>

class BPath;
class BVolume;

enum directory_which {
	B_USER_DIRECTORY = 3000,
	B_USER_CONFIG_DIRECTORY,
	B_USER_ADDONS_DIRECTORY,
	B_USER_CACHE_DIRECTORY,
	B_APPS_DIRECTORY = 4000,
};

// The platform's fixed locations, as they are on this system: the user's
// home folder, its configuration folder, the folder that holds the
// installed add-ons, the user's cache folder (XDG_CACHE_HOME, else
// ~/.cache; made with mode 0700 when asked to create it), and the
// applications folder.
status_t find_directory(directory_which which, BPath* path, bool createIt = false,
	BVolume* volume = nullptr);

#endif
