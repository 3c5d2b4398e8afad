#include "ExcludeRules.h"

#include <Entry.h>
#include <File.h>
#include <Path.h>

#include <cstring>

namespace {

// fnmatch(3) without flags: * ? [...] [!...] and \ escapes; "*" and "?"
// do not match "/" (which only path globs meet).
bool Matches(std::string_view glob, std::string_view text)
{
	size_t g = 0;
	size_t t = 0;
	size_t starGlob = std::string_view::npos;
	size_t starText = 0;
	while (t < text.size()) {
		if (g < glob.size()) {
			char c = glob[g];
			if (c == '*') {
				starGlob = g++;
				starText = t;
				continue;
			}
			if (c == '?' && text[t] != '/') {
				g++;
				t++;
				continue;
			}
			if (c == '[') {
				size_t at = g + 1;
				bool negate = at < glob.size() && (glob[at] == '!' || glob[at] == '^');
				if (negate)
					at++;
				bool matched = false;
				bool first = true;
				while (at < glob.size() && (first || glob[at] != ']')) {
					first = false;
					unsigned char low = static_cast<unsigned char>(glob[at]);
					unsigned char high = low;
					if (at + 2 < glob.size() && glob[at + 1] == '-' && glob[at + 2] != ']') {
						high = static_cast<unsigned char>(glob[at + 2]);
						at += 2;
					}
					unsigned char byte = static_cast<unsigned char>(text[t]);
					if (byte >= low && byte <= high)
						matched = true;
					at++;
				}
				if (at < glob.size() && matched != negate && text[t] != '/') {
					g = at + 1;
					t++;
					continue;
				}
				if (at >= glob.size() && text[t] == '[') {
					g++;
					t++;
					continue;
				}
			} else {
				if (c == '\\' && g + 1 < glob.size())
					c = glob[++g];
				if (c == text[t]) {
					g++;
					t++;
					continue;
				}
			}
		}
		if (starGlob != std::string_view::npos && text[starText] != '/') {
			g = starGlob + 1;
			t = ++starText;
			continue;
		}
		return false;
	}
	while (g < glob.size() && glob[g] == '*')
		g++;
	return g == glob.size();
}

} // namespace

ExcludeRules::ExcludeRules(const std::vector<std::string>& globs)
{
	for (const std::string& glob : globs) {
		if (glob.find('/') == std::string::npos) {
			fNameGlobs.push_back(glob);
			continue;
		}
		std::string path = glob;
		while (!path.empty() && path.front() == '/')
			path.erase(0, 1);
		if (path.compare(0, 2, "./") == 0)
			path.erase(0, 2);
		fPathGlobs.push_back(path);
	}
}

bool ExcludeRules::IsEmpty() const
{
	return fNameGlobs.empty() && fPathGlobs.empty();
}

bool ExcludeRules::Excludes(std::string_view name, std::string_view relativePath) const
{
	for (const std::string& glob : fNameGlobs) {
		if (Matches(glob, name))
			return true;
	}
	for (const std::string& glob : fPathGlobs) {
		if (Matches(glob, relativePath))
			return true;
	}
	return false;
}

bool HoldsCacheDirectoryTag(const BDirectory& folder)
{
	static const char kSignature[] = "Signature: 8a477f597d28d172789f06886806bc55";
	BEntry entry;
	BPath path;
	if (folder.GetEntry(&entry) != B_OK || entry.GetPath(&path) != B_OK)
		return false;
	std::string tag = std::string(path.Path()) + "/CACHEDIR.TAG";
	BEntry tagEntry(tag.c_str());
	if (tagEntry.IsDirectory() || tagEntry.IsSymLink() || !tagEntry.Exists())
		return false;
	BFile file(tag.c_str(), B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return false;
	char buffer[sizeof(kSignature) - 1];
	if (file.ReadAt(0, buffer, sizeof(buffer)) != static_cast<ssize_t>(sizeof(buffer)))
		return false;
	return memcmp(buffer, kSignature, sizeof(buffer)) == 0;
}
