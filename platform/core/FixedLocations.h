#ifndef FOLDTALLY_PLATFORM_FIXED_LOCATIONS_H
#define FOLDTALLY_PLATFORM_FIXED_LOCATIONS_H

#include <string>

namespace BPrivate {

// The platform's fixed locations mapped to this system, in one place.

// The user's home folder: $HOME, else the password database.
std::string HomeDirectory();
// Where the installed add-ons live: the "add-ons" folder beside the kits
// library, which is installed under the install prefix.
std::string AddOnsDirectory();
// The program of this system that stands in for a platform application
// path such as the text editor's; empty when the path is no such one.
std::string ProgramForApplication(const std::string& applicationPath);

} // namespace BPrivate

#endif
