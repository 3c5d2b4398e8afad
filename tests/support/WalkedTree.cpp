/*
 * Builds a flat list of a tree by recursion, every level appending to the one vector that the
 * entry function owns.
 */
#include "WalkedTree.h"

#include <dirent.h>
#include <unistd.h>

namespace fixture {

namespace {

void WalkFolder(const std::string& root, const std::string& relative, int depth,
	std::vector<WalkedEntry>& entries)
{
	std::string folder = relative.empty() ? root : root + "/" + relative;
	DIR* directory = opendir(folder.c_str());
	if (directory == nullptr)
		return;
	// All names are taken first so that the stream closes before the recursion: however deep the
	// tree, one is open at a time.
	std::vector<std::string> names;
	while (dirent* item = readdir(directory)) {
		std::string name = item->d_name;
		if (name != "." && name != "..")
			names.push_back(name);
	}
	closedir(directory);
	for (const std::string& name : names) {
		WalkedEntry entry;
		entry.path = relative.empty() ? name : relative + "/" + name;
		entry.name = name;
		entry.depth = depth;
		std::string full = root + "/" + entry.path;
		entry.looked = lstat(full.c_str(), &entry.info) == 0;
		if (entry.looked && S_ISLNK(entry.info.st_mode)) {
			char buffer[4096];
			// readlink adds no terminating null, so the length bounds the target.
			ssize_t length = readlink(full.c_str(), buffer, sizeof(buffer));
			if (length >= 0)
				entry.target.assign(buffer, static_cast<size_t>(length));
		}
		entries.push_back(entry);
		// lstat does not follow links, so a link to a folder is listed but never entered.
		if (entry.looked && S_ISDIR(entry.info.st_mode))
			WalkFolder(root, entry.path, depth + 1, entries);
	}
}

} // namespace

std::vector<WalkedEntry> WalkModel(const std::string& root)
{
	std::vector<WalkedEntry> entries;
	// The root itself gets no entry; its children have depth 0.
	WalkFolder(root, "", 0, entries);
	return entries;
}

} // namespace fixture
