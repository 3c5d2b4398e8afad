#include "ListedTree.h"

// The file types (S_IFREG, ...) as the platform's storage kit gives them
// with an entry's stat.
#include <Entry.h>

#include <algorithm>
#include <iterator>

namespace {

// Every kind but kUnknown, in the enum's order: its file type and name.
struct KindRow {
	EntryKind kind;
	uint32 type;
	const char* name;
};
constexpr KindRow kKinds[] = {
	{EntryKind::kFile, S_IFREG, "file"},
	{EntryKind::kDirectory, S_IFDIR, "dir"},
	{EntryKind::kLink, S_IFLNK, "link"},
	{EntryKind::kFifo, S_IFIFO, "fifo"},
	{EntryKind::kSocket, S_IFSOCK, "socket"},
	{EntryKind::kCharDevice, S_IFCHR, "char"},
	{EntryKind::kBlockDevice, S_IFBLK, "block"},
};
static_assert(std::size(kKinds) == static_cast<size_t>(EntryKind::kUnknown));
static_assert([] {
	for (size_t i = 0; i < std::size(kKinds); i++) {
		if (static_cast<size_t>(kKinds[i].kind) != i)
			return false;
	}
	return true;
}());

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

const char* KindName(EntryKind kind)
{
	size_t index = static_cast<size_t>(kind);
	return index < std::size(kKinds) ? kKinds[index].name : "unknown";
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
