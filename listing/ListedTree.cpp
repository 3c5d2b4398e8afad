#include "ListedTree.h"

#include <algorithm>

namespace {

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

void ForEachListedEntry(const ListedTree& tree,
	const std::function<void(const ListedFolder&, const ListedEntry&)>& visit)
{
	if (tree.root == nullptr)
		return;
	// Without recursion: trees run thousands of levels deep.
	std::vector<std::pair<const ListedFolder*, size_t>> stack {{tree.root, 0}};
	while (!stack.empty()) {
		auto& [folder, next] = stack.back();
		if (next >= folder->entries.size()) {
			stack.pop_back();
			continue;
		}
		const ListedEntry& entry = folder->entries[next++];
		visit(*folder, entry);
		if (entry.folder != nullptr)
			stack.emplace_back(entry.folder, 0);
	}
}
