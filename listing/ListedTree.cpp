#include "ListedTree.h"

// The file types (S_IFREG, ...) as the platform's storage kit gives them
// with an entry's stat.
#include <Entry.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// Every kind but kUnknown: its file type.
struct KindRow {
	EntryKind kind;
	uint32 type;
};
constexpr KindRow kKinds[] = {
	{EntryKind::kFile, S_IFREG},
	{EntryKind::kDirectory, S_IFDIR},
	{EntryKind::kLink, S_IFLNK},
	{EntryKind::kFifo, S_IFIFO},
	{EntryKind::kSocket, S_IFSOCK},
	{EntryKind::kCharDevice, S_IFCHR},
	{EntryKind::kBlockDevice, S_IFBLK},
};
static_assert(std::size(kKinds) == static_cast<size_t>(EntryKind::kUnknown));

// The names from the root down to `folder`'s entry in its parent.
std::vector<std::pair<const char*, size_t>> NamesDownTo(const ListedFolder* folder)
{
	std::vector<std::pair<const char*, size_t>> names;
	for (; folder != nullptr && folder->parent != nullptr; folder = folder->parent) {
		const ListedFolder* parent = folder->parent;
		const ListedEntry& entry = parent->entries[folder->index];
		names.emplace_back(parent->NameOf(entry), entry.nameLength);
	}
	std::reverse(names.begin(), names.end());
	return names;
}

} // namespace

EntryKind KindOfFileType(uint32 type)
{
	for (const KindRow& row : kKinds) {
		if (row.type == type)
			return row.kind;
	}
	return EntryKind::kUnknown;
}

// After the folders below each folder, since their records lie in the
// folder's arena; a folder whose records were given back shows no entries.
ListedTree::~ListedTree()
{
	if (root == nullptr)
		return;
	std::vector<std::pair<ListedFolder*, uint32>> place {{root, 0}};
	while (!place.empty()) {
		auto& [folder, next] = place.back();
		if (next < folder->entries.size()) {
			ListedFolder* below = folder->entries[next++].folder;
			if (below != nullptr)
				place.emplace_back(below, 0);
			continue;
		}
		delete folder->ownArena;
		folder->ownArena = nullptr;
		place.pop_back();
	}
}

std::string ListedTree::PathOf(const ListedFolder* folder) const
{
	// The root "/" already ends in the slash that a name below it would
	// add.
	std::string path = rootPath == "/" ? std::string() : rootPath;
	for (const auto& [name, length] : NamesDownTo(folder)) {
		path += '/';
		path.append(name, length);
	}
	return path.empty() ? std::string("/") : path;
}

std::string ListedTree::RelativePathOf(const ListedFolder& folder, const ListedEntry& entry) const
{
	std::string path;
	for (const auto& [name, length] : NamesDownTo(&folder)) {
		path.append(name, length);
		path += '/';
	}
	path.append(folder.NameOf(entry), entry.nameLength);
	return path;
}

std::string ListedTree::RelativePathOf(const ListedFolder& folder) const
{
	std::string path;
	for (const auto& [name, length] : NamesDownTo(&folder)) {
		if (!path.empty())
			path += '/';
		path.append(name, length);
	}
	return path;
}
