#ifndef FOLDTALLY_PLATFORM_PATH_UTILITIES_H
#define FOLDTALLY_PLATFORM_PATH_UTILITIES_H

#include <string>

#include <SupportDefs.h>

namespace BPrivate {

// `path` made absolute against the current directory. Fails, rather than
// guess, when the current directory has no path any more (it was removed).
status_t MakeAbsolute(const std::string& path, std::string* absolute);
// The same for a path that a caller of the kits gave: B_BAD_VALUE when it
// is null or empty.
status_t MakeAbsoluteArgument(const char* path, std::string* absolute);
// True when `path` holds ".", "..", repeated slashes or a trailing slash.
bool NeedsNormalizing(const std::string& path);
// Resolves ".", ".." and repeated slashes of an absolute path by its text.
std::string NormalizeLexically(const std::string& path);
// The canonical form of an absolute path, resolved as the kernel resolves
// it: links followed, and ".." taken from where a link leads, not from its
// text. Where a component does not exist, the part up to it is resolved and
// the rest kept as given (less "." and repeated slashes), so the result
// names nothing, as the path does. Paths beyond PATH_MAX are resolved by
// their text.
std::string Canonicalize(const std::string& absolutePath);
// The same, except that the last component is kept as it is (a link there
// is not followed) unless it is "." or "..".
std::string CanonicalizeDirectoryPart(const std::string& absolutePath);
// Splits an absolute, normalised path into its directory and leaf.
void SplitPath(const std::string& path, std::string* directory, std::string* leaf);

} // namespace BPrivate

#endif
