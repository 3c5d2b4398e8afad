#ifndef FOLDTALLY_PLATFORM_LONG_PATH_H
#define FOLDTALLY_PLATFORM_LONG_PATH_H

#include <string>

namespace BPrivate {

// Opens an absolute directory path of any length with open(2)'s `flags`,
// walking it one component at a time where it is longer than the system
// accepts in one call. Returns the descriptor, or -1 with errno set.
int OpenDirectoryPath(const std::string& absolutePath, int flags);

} // namespace BPrivate

#endif
