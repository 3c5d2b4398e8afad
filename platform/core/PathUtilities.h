#ifndef FOLDTALLY_PLATFORM_PATH_UTILITIES_H
#define FOLDTALLY_PLATFORM_PATH_UTILITIES_H

#include <string>

namespace BPrivate {

// `path` made absolute against the current directory.
std::string MakeAbsolute(const std::string& path);
// True when `path` holds ".", "..", repeated slashes or a trailing slash.
bool NeedsNormalizing(const std::string& path);
// Resolves ".", ".." and repeated slashes of an absolute path by its text.
std::string NormalizeLexically(const std::string& path);
// The canonical form of an existing path (links resolved), or the lexical
// form when the system cannot resolve it (too long, or it names nothing).
std::string Canonicalize(const std::string& absolutePath);
// Splits an absolute, normalised path into its directory and leaf.
void SplitPath(const std::string& path, std::string* directory, std::string* leaf);

} // namespace BPrivate

#endif
