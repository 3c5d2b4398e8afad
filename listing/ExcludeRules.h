#ifndef FOLDTALLY_EXCLUDE_RULES_H
#define FOLDTALLY_EXCLUDE_RULES_H

#include <string>
#include <string_view>
#include <vector>

#include <Directory.h>

class ExcludeRules {
public:
	explicit ExcludeRules(const std::vector<std::string>& globs);
	bool IsEmpty() const;
	// A glob without "/" matches the entry's name; one with "/" its path
	// relative to the root (no leading "/" or "./"; a leading "/" in the
	// glob anchors at the root too).
	bool Excludes(std::string_view name, std::string_view relativePath) const;

private:
	std::vector<std::string> fNameGlobs;
	std::vector<std::string> fPathGlobs;
};

// Whether the folder holds a valid CACHEDIR.TAG.
bool HoldsCacheDirectoryTag(const BDirectory& folder);

#endif
