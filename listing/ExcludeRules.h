#ifndef FOLDTALLY_EXCLUDE_RULES_H
#define FOLDTALLY_EXCLUDE_RULES_H

#include <string>
#include <string_view>
#include <vector>

#include <Directory.h>
#include <SupportDefs.h>

// The entries a listing leaves out (--exclude, --exclude-from). A glob
// without "/" is matched against an entry's name, at any depth; one with
// "/" against the entry's whole path relative to the listed folder, its
// components joined by "/" ("src/util/x.h"), so it is anchored at that
// folder; a leading "/" or "./" anchors a glob there too ("/build" is the
// folder's own "build" only, "build" any entry of that name). A trailing
// "/" is dropped ("build/" is "build"). The syntax is fnmatch(3)'s without flags, over bytes as in the
// C locale: "*" any bytes, "?" one byte, "[...]" and "[!...]" (or "[^...]")
// a set with ranges and the [:classes:], "\" takes the next byte as it is;
// a "[" without its "]" is itself. In a path glob "*", "?" and sets stay
// within one component: only a "/" of the glob matches a "/". An entry
// that a glob matches is not listed, and neither is anything below it: a
// matched folder is not read.
class ExcludeRules {
public:
	explicit ExcludeRules(const std::vector<std::string>& globs);

	bool IsEmpty() const { return fNameGlobs.empty() && fPathGlobs.empty(); }
	bool Excludes(std::string_view name, std::string_view relativePath) const;

private:
	struct NameGlob {
		std::string pattern;
		bool isLiteral;
	};

	std::vector<NameGlob> fNameGlobs;
	std::vector<std::vector<std::string>> fPathGlobs; // their components
};

// Whether `text` matches `glob` as fnmatch(3) without flags does it, bytes
// as in the C locale ("*" crosses "/" here).
bool MatchesGlob(std::string_view glob, std::string_view text);

// Adds the globs of an exclude file to `globs`, one a line, in their order,
// as rsync and git read theirs: blank lines and lines that begin with "#"
// are skipped ("\#" begins a glob with "#"), a line's "\r" before its line
// feed is dropped, and nothing else is trimmed (names may end in spaces).
// Read through BFile; its error when the file cannot be read.
status_t ReadExcludeFile(const char* path, std::vector<std::string>* globs);

// Whether the glob leaves nothing to match once its anchor and its ending
// "/" are dropped ("", "/", "./", "//"): such a glob excludes nothing.
bool GlobNamesNothing(std::string_view glob);

// Whether `folder` holds a cache directory tag: a regular file (not a link)
// named CACHEDIR.TAG whose first 43 bytes are
// "Signature: 8a477f597d28d172789f06886806bc55", as the Cache Directory
// Tagging Specification says. With --exclude-caches the walk takes such a
// folder for an excluded one.
bool HoldsCacheDirectoryTag(const BDirectory& folder);

#endif
