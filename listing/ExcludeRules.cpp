#include "ExcludeRules.h"

#include <Entry.h>
#include <File.h>

#include <cstring>

namespace {

constexpr const char* kCacheTagName = "CACHEDIR.TAG";
constexpr std::string_view kCacheTagSignature = "Signature: 8a477f597d28d172789f06886806bc55";

// A "\" counts as special too, since matching drops it: "a\b" matches "ab", not itself. A "]"
// alone is a plain byte.
bool IsLiteral(std::string_view glob)
{
	return glob.find_first_of("*?[\\") == std::string_view::npos;
}

// ASCII ranges are compared by hand because the isalpha family follows the locale. An unknown
// class name holds no byte, but the rest of its set still counts.
bool IsInClass(std::string_view name, unsigned char c)
{
	bool upper = c >= 'A' && c <= 'Z';
	bool lower = c >= 'a' && c <= 'z';
	bool digit = c >= '0' && c <= '9';
	bool graph = c > 0x20 && c < 0x7f;
	if (name == "alpha")
		return upper || lower;
	if (name == "digit")
		return digit;
	if (name == "alnum")
		return upper || lower || digit;
	if (name == "upper")
		return upper;
	if (name == "lower")
		return lower;
	if (name == "space")
		return c == ' ' || (c >= '\t' && c <= '\r');
	if (name == "blank")
		return c == ' ' || c == '\t';
	if (name == "punct")
		return graph && !upper && !lower && !digit;
	if (name == "print")
		return graph || c == ' ';
	if (name == "graph")
		return graph;
	if (name == "cntrl")
		return c < 0x20 || c == 0x7f;
	if (name == "xdigit")
		return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
	return false;
}

// The set that starts at glob[start] ('['): whether `c` is in it, and
// where the glob goes on after its "]". False when there is no "]", and
// the "[" is then a byte like any other.
bool MatchSet(std::string_view glob, size_t start, unsigned char c, bool* inSet, size_t* next)
{
	size_t i = start + 1;
	bool negated = i < glob.size() && (glob[i] == '!' || glob[i] == '^');
	if (negated)
		i++;
	bool found = false;
	// A "]" right after "[" or "[!" is a member, not the end: "[]a]" holds "]" and "a".
	bool first = true;
	while (i < glob.size()) {
		if (glob[i] == ']' && !first) {
			*inSet = found != negated;
			*next = i + 1;
			return true;
		}
		first = false;
		if (glob.substr(i, 2) == "[:") {
			size_t end = glob.find(":]", i + 2);
			if (end != std::string_view::npos) {
				found = found || IsInClass(glob.substr(i + 2, end - i - 2), c);
				i = end + 2;
				continue;
			}
		}
		unsigned char low = glob[i];
		if (low == '\\' && i + 1 < glob.size())
			low = glob[++i];
		i++;
		unsigned char high = low;
		// A "-" just before "]" is a plain byte: "[a-]" holds "a" and "-". A range that runs
		// backwards, as "[z-a]", holds nothing.
		if (i + 1 < glob.size() && glob[i] == '-' && glob[i + 1] != ']') {
			i++;
			high = glob[i];
			if (high == '\\' && i + 1 < glob.size())
				high = glob[++i];
			i++;
		}
		// No early return on a hit: the closing "]" must still be found to know that this is a set
		// and where it ends.
		found = found || (c >= low && c <= high);
	}
	return false;
}

// A component of a path glob or a whole name glob, and a name; "*" after
// "*" backtracks to the later one only, which is enough since a later "*"
// can take whatever the earlier could.
bool MatchAt(std::string_view glob, std::string_view text)
{
	size_t g = 0;
	size_t t = 0;
	size_t starGlob = std::string_view::npos;
	size_t starText = 0;
	while (t < text.size()) {
		if (g < glob.size()) {
			char p = glob[g];
			unsigned char c = text[t];
			if (p == '*') {
				starGlob = ++g;
				starText = t;
				continue;
			}
			bool inSet = false;
			size_t next = 0;
			// For a "[" without its "]" MatchSet gives false, and the plain comparison at the end
			// of this chain takes it.
			if (p == '[' && MatchSet(glob, g, c, &inSet, &next)) {
				if (inSet) {
					g = next;
					t++;
					continue;
				}
			} else if (p == '\\' && g + 1 < glob.size()) {
				if (static_cast<unsigned char>(glob[g + 1]) == c) {
					g += 2;
					t++;
					continue;
				}
			} else if (p == '\\') {
				// A "\" at the end escapes nothing and matches nothing.
				return false;
			} else if (p == '?' || static_cast<unsigned char>(p) == c) {
				g++;
				t++;
				continue;
			}
		}
		if (starGlob == std::string_view::npos)
			return false;
		// The last "*" takes one more byte and the rest is tried again: "*ab" on "aab" fits the
		// first "a", fails with "b" on the second, then restarts at text index 1 and matches.
		g = starGlob;
		t = ++starText;
	}
	while (g < glob.size() && glob[g] == '*')
		g++;
	return g == glob.size();
}

// A path glob's components: split at every "/" (an escaped one too, which
// fnmatch would also take for a "/"), empty ones left out.
std::vector<std::string> Components(std::string_view glob)
{
	std::vector<std::string> components;
	std::string current;
	for (size_t i = 0; i < glob.size(); i++) {
		if (glob[i] == '\\' && i + 1 < glob.size() && glob[i + 1] == '/')
			continue;
		if (glob[i] != '/') {
			current += glob[i];
			continue;
		}
		if (!current.empty())
			components.push_back(std::move(current));
		// A moved-from string has an unspecified value; the clear makes it empty for the next
		// component.
		current.clear();
	}
	if (!current.empty())
		components.push_back(std::move(current));
	return components;
}

// `components` must not be empty: the loop would not run and every path would match.
bool MatchesPath(const std::vector<std::string>& components, std::string_view path)
{
	size_t start = 0;
	for (size_t i = 0; i < components.size(); i++) {
		size_t end = path.find('/', start);
		bool last = i + 1 == components.size();
		if (last != (end == std::string_view::npos))
			return false;
		if (end == std::string_view::npos)
			end = path.size();
		if (!MatchAt(components[i], path.substr(start, end - start)))
			return false;
		start = end + 1;
	}
	return true;
}

} // namespace

bool MatchesGlob(std::string_view glob, std::string_view text)
{
	return MatchAt(glob, text);
}

namespace {

// A glob as the rules take it: its anchor ("/" or "./") and the "/" that
// end it dropped; whether it is a path's (anchored, or holding a "/").
std::string_view Trimmed(std::string_view glob, bool* isPath)
{
	bool anchored = glob.starts_with('/') || glob.starts_with("./");
	if (glob.starts_with("./"))
		glob.remove_prefix(2);
	while (glob.ends_with('/'))
		glob.remove_suffix(1);
	*isPath = anchored || glob.find('/') != std::string_view::npos;
	return glob;
}

} // namespace

bool GlobNamesNothing(std::string_view glob)
{
	bool isPath;
	std::string_view trimmed = Trimmed(glob, &isPath);
	return isPath ? Components(trimmed).empty() : trimmed.empty();
}

ExcludeRules::ExcludeRules(const std::vector<std::string>& globs)
{
	for (std::string_view glob : globs) {
		bool isPath;
		glob = Trimmed(glob, &isPath);
		if (!isPath) {
			if (!glob.empty())
				fNameGlobs.push_back({std::string(glob), IsLiteral(glob)});
			continue;
		}
		std::vector<std::string> components = Components(glob);
		if (!components.empty())
			fPathGlobs.push_back(std::move(components));
	}
}

bool ExcludeRules::Excludes(std::string_view name, std::string_view relativePath) const
{
	for (const NameGlob& glob : fNameGlobs) {
		if (glob.isLiteral ? glob.pattern == name : MatchAt(glob.pattern, name))
			return true;
	}
	for (const std::vector<std::string>& components : fPathGlobs) {
		if (MatchesPath(components, relativePath))
			return true;
	}
	return false;
}

status_t ReadExcludeFile(const char* path, std::vector<std::string>* globs)
{
	BFile file(path, B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return file.InitCheck();
	std::string text;
	char buffer[16384];
	// Read in one pass, so that a pipe (bash's <(...)) reads as a file
	// does.
	for (;;) {
		ssize_t read = file.Read(buffer, sizeof(buffer));
		if (read < 0)
			return static_cast<status_t>(read);
		if (read == 0)
			break;
		text.append(buffer, static_cast<size_t>(read));
	}
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		std::string_view line(text.data() + start, end - start);
		start = end + 1;
		if (line.ends_with('\r'))
			line.remove_suffix(1);
		if (line.empty() || line[0] == '#')
			continue;
		globs->emplace_back(line);
	}
	return B_OK;
}

bool HoldsCacheDirectoryTag(const BDirectory& folder)
{
	BEntry tag;
	// BEntry does not follow a link unless told to, so a link of this name fails IsFile.
	if (tag.SetTo(&folder, kCacheTagName) != B_OK || !tag.IsFile())
		return false;
	BFile file(&tag, B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return false;
	char signature[kCacheTagSignature.size()];
	ssize_t read = file.ReadAt(0, signature, sizeof(signature));
	// A file shorter than the signature gives a smaller count and a failed read a negative one;
	// neither reaches the memcmp.
	return read == static_cast<ssize_t>(sizeof(signature))
		&& memcmp(signature, kCacheTagSignature.data(), sizeof(signature)) == 0;
}
