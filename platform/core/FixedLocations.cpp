/*
 * Works out where the user's folders and the add-ons lie on this system, and which program
 * replaces a platform application. find_directory() picks a location by constant, creates the
 * folder if asked and stores the result in the caller's BPath. Environment variables count only
 * when they hold an absolute path; otherwise a fallback is used.
 */
#include "FixedLocations.h"

#include <FindDirectory.h>
#include <Path.h>

#include <cstdlib>
#include <dlfcn.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace BPrivate {

std::string HomeDirectory()
{
	const char* home = getenv("HOME");
	if (home != nullptr && home[0] == '/')
		return home;
	// Holds the strings that `entry` points into, so it must live until pw_dir has been copied
	// into the returned string.
	std::vector<char> buffer(16384);
	passwd entry {};
	passwd* result = nullptr;
	if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0
		&& result != nullptr && result->pw_dir != nullptr && result->pw_dir[0] == '/')
		return result->pw_dir;
	return "/";
}

std::string AddOnsDirectory()
{
	// The kits library knows where it was installed; the add-ons folder
	// sits beside it (<prefix>/lib/foldtally/add-ons once installed, and
	// the same layout inside the build tree).
	Dl_info info {};
	if (dladdr(reinterpret_cast<void*>(&AddOnsDirectory), &info) != 0 && info.dli_fname != nullptr
		&& info.dli_fname[0] == '/') {
		std::string library = info.dli_fname;
		// Swaps the library's file name for the folder: "/opt/lib/libkits.so" gives
		// "/opt/lib/add-ons".
		return library.substr(0, library.rfind('/')) + "/add-ons";
	}
	return std::string(FOLDTALLY_INSTALL_PREFIX) + "/" + FOLDTALLY_ADDONS_DIR;
}

std::string ProgramForApplication(const std::string& applicationPath)
{
	// The desktop's opener starts the user's own editor, or browser.
	if (applicationPath == "/boot/apps/StyledEdit" || applicationPath == "/boot/apps/WebPositive")
		return "xdg-open";
	return std::string();
}

} // namespace BPrivate

status_t find_directory(directory_which which, BPath* path, bool createIt, BVolume*)
{
	if (path == nullptr)
		return B_BAD_VALUE;
	std::string location;
	switch (which) {
		case B_USER_DIRECTORY:
			location = BPrivate::HomeDirectory();
			break;
		case B_USER_CONFIG_DIRECTORY: {
			const char* config = getenv("XDG_CONFIG_HOME");
			// An unset, empty or relative value falls back to ".config" in the home folder.
			location = config != nullptr && config[0] == '/'
				? std::string(config)
				: BPrivate::HomeDirectory() + "/.config";
			break;
		}
		case B_USER_ADDONS_DIRECTORY:
			location = BPrivate::AddOnsDirectory();
			break;
		case B_USER_CACHE_DIRECTORY: {
			const char* cache = getenv("XDG_CACHE_HOME");
			location = cache != nullptr && cache[0] == '/' ? std::string(cache)
														   : BPrivate::HomeDirectory() + "/.cache";
			break;
		}
		case B_APPS_DIRECTORY:
			location = "/boot/apps";
			break;
		default:
			return B_BAD_VALUE;
	}
	// mkdir() makes just the last path component and leaves an existing folder as it is. Its
	// result does not reach the caller, whose status comes from SetTo(). The cache folder is open
	// to its owner alone.
	if (createIt && which != B_APPS_DIRECTORY)
		mkdir(location.c_str(), which == B_USER_CACHE_DIRECTORY ? 0700 : 0755);
	return path->SetTo(location.c_str());
}
