/*
 * Turns path strings into absolute, normalised or canonical ones and splits them, keeping nothing
 * between calls. MakeAbsolute only puts the current directory in front, so its result may still
 * hold ".." or repeated slashes. NormalizeLexically works on the text alone, while Canonicalize
 * asks the file system: realpath() first, then a walk of its own over the components when that
 * fails. CanonicalizeDirectoryPart sends the directory through Canonicalize and puts the leaf back
 * unresolved.
 */
#include "PathUtilities.h"

#include <StorageDefs.h>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <ranges>
#include <vector>

namespace BPrivate {

status_t MakeAbsolute(const std::string& path, std::string* absolute)
{
	if (!path.empty() && path[0] == '/') {
		*absolute = path;
		return B_OK;
	}
	std::vector<char> buffer(PATH_MAX);
	// ERANGE means only that the buffer is too small, so it doubles and asks again; any other
	// error is final and leaves `absolute` untouched.
	while (getcwd(buffer.data(), buffer.size()) == nullptr) {
		if (errno != ERANGE)
			return B_FROM_POSIX_ERROR(errno);
		buffer.resize(buffer.size() * 2);
	}
	*absolute = buffer.data();
	if (path.empty())
		return B_OK;
	// The root already ends in a slash: "/" and "a" give "/a", not "//a".
	if (absolute->back() != '/')
		*absolute += '/';
	*absolute += path;
	return B_OK;
}

status_t MakeAbsoluteArgument(const char* path, std::string* absolute)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	return MakeAbsolute(path, absolute);
}

bool NeedsNormalizing(const std::string& path)
{
	if (path.size() > 1 && path.back() == '/')
		return true;
	for (size_t i = 0; i < path.size(); i++) {
		if (path[i] != '/')
			continue;
		size_t next = i + 1;
		if (next < path.size() && path[next] == '/')
			return true;
		// The dots must be the whole name: "/a/./b" and "/a/.." match here or below, while "/a/.b"
		// and "/a/..." are ordinary names.
		if (path.compare(next, 1, ".") == 0 && (next + 1 == path.size() || path[next + 1] == '/'))
			return true;
		if (path.compare(next, 2, "..") == 0 && (next + 2 == path.size() || path[next + 2] == '/'))
			return true;
	}
	return false;
}

namespace {

// The names between the slashes of a path, in order; repeated slashes give
// none.
std::deque<std::string> Components(const std::string& path)
{
	std::deque<std::string> parts;
	for (auto part : std::views::split(path, '/')) {
		if (!part.empty())
			parts.emplace_back(part.begin(), part.end());
	}
	return parts;
}

} // namespace

std::string NormalizeLexically(const std::string& path)
{
	std::vector<std::string> parts;
	for (std::string& part : Components(path)) {
		if (part == ".")
			continue;
		if (part == "..") {
			// The root is its own parent, so a ".." with nothing before it is dropped: "/../a"
			// gives "/a".
			if (!parts.empty())
				parts.pop_back();
			continue;
		}
		parts.push_back(std::move(part));
	}
	if (parts.empty())
		return "/";
	std::string result;
	for (const std::string& part : parts) {
		result += '/';
		result += part;
	}
	return result;
}

namespace {

bool IsDirectory(const std::string& path)
{
	struct stat info {};
	// Canonicalize writes the root as "", which stat() would reject, hence the "/". A link to a
	// directory counts too, since stat() follows it.
	return stat(path.empty() ? "/" : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// `resolved` (canonical, "" for the root) followed by the components left,
// kept as they are: the part of a path below something that is not there.
std::string KeepRest(std::string resolved, const std::string& part,
	const std::deque<std::string>& rest)
{
	resolved += '/';
	resolved += part;
	for (const std::string& next : rest) {
		if (next == ".")
			continue;
		resolved += '/';
		resolved += next;
	}
	return resolved;
}

} // namespace

std::string Canonicalize(const std::string& absolutePath)
{
	if (absolutePath.size() >= PATH_MAX)
		return NormalizeLexically(absolutePath);
	if (char* real = realpath(absolutePath.c_str(), nullptr)) {
		std::string result = real;
		free(real);
		return result;
	}

	// Something on the way is missing, unreadable or a loop: resolve one
	// component at a time, as the kernel does, as far as it goes.
	std::deque<std::string> pending = Components(absolutePath);
	std::string resolved; // canonical; "" is the root
	int linksFollowed = 0;
	while (!pending.empty()) {
		std::string part = std::move(pending.front());
		pending.pop_front();
		if (part == ".")
			continue;
		if (part == "..") {
			// The kernel refuses ".." below anything but a directory. Cancelling it by text would
			// make a path that leads nowhere name a real file, so the ".." stays.
			if (!IsDirectory(resolved))
				return KeepRest(resolved, part, pending);
			// Cuts the last name: "/a/b" becomes "/a", and "/a" becomes "". For the root, rfind()
			// gives npos and min() turns it into 0, so nothing is erased.
			resolved.erase(std::min(resolved.size(), resolved.rfind('/')));
			continue;
		}
		std::string candidate = resolved + '/' + part;
		struct stat info {};
		if (lstat(candidate.c_str(), &info) != 0)
			return KeepRest(resolved, part, pending);
		if (!S_ISLNK(info.st_mode)) {
			resolved = std::move(candidate);
			continue;
		}
		std::vector<char> target(PATH_MAX);
		ssize_t length = readlink(candidate.c_str(), target.data(), target.size());
		// A text that fills the buffer may have been cut short, so it is not used. The count ends
		// loops, which would otherwise refill `pending` forever.
		if (length <= 0 || static_cast<size_t>(length) >= target.size()
			|| ++linksFollowed > B_MAX_SYMLINKS)
			return KeepRest(resolved, part, pending);
		std::string text(target.data(), static_cast<size_t>(length));
		// An absolute target starts again from the root; a relative one goes on from `resolved`,
		// the folder that holds the link.
		if (text[0] == '/')
			resolved.clear();
		std::deque<std::string> inside = Components(text);
		// The target's names go ahead of those still waiting, and may be links or ".." themselves.
		// With "/a/l/b" and l leading to "../x", `pending` becomes "..", "x", "b" and the result
		// is "/x/b".
		pending.insert(pending.begin(), inside.begin(), inside.end());
	}
	return resolved.empty() ? std::string("/") : resolved;
}

std::string CanonicalizeDirectoryPart(const std::string& absolutePath)
{
	std::string path = absolutePath;
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();
	size_t slash = path.rfind('/');
	std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
	// Without a real name at the end there is no leaf to keep, so the whole path is resolved.
	if (path == "/" || leaf.empty() || leaf == "." || leaf == "..")
		return Canonicalize(path);
	std::string directory = Canonicalize(slash == 0 ? std::string("/") : path.substr(0, slash));
	if (directory != "/")
		directory += '/';
	return directory + leaf;
}

// "/a/b" gives "/a" and "b", "/a" gives "/" and "a", and "/" gives "/" and an empty leaf.
void SplitPath(const std::string& path, std::string* directory, std::string* leaf)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos) {
		directory->assign(1, '/');
		*leaf = path;
		return;
	}
	*directory = slash == 0 ? std::string("/") : path.substr(0, slash);
	*leaf = path.substr(slash + 1);
}

} // namespace BPrivate
