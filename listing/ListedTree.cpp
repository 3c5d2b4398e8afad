#include "ListedTree.h"

#include <algorithm>

bool ListedTree::IsColumnOff(int32 column) const
{
	return std::binary_search(columnsOff.begin(), columnsOff.end(), column);
}

std::string ListedTree::PathOf(const ListedFolder* folder) const
{
	std::vector<const char*> names;
	size_t length = rootPath.size();
	for (; folder != nullptr && folder->parent != nullptr; folder = folder->parent) {
		const ListedFolder* parent = folder->parent;
		names.push_back(parent->NameOf(parent->entries[folder->index]));
		length += parent->entries[folder->index].nameLength + 1;
	}
	std::string path = rootPath == "/" ? std::string() : rootPath;
	path.reserve(length);
	for (auto it = names.rbegin(); it != names.rend(); ++it) {
		path += '/';
		path += *it;
	}
	return path.empty() ? std::string("/") : path;
}

bool ListedTree::HasBar(const ListedFolder* folder) const
{
	const ListedFolder* parent = folder->parent;
	return !parent->entries[folder->index].isLast && !IsColumnOff(parent->depth - 1);
}

std::string ListedTree::RootColumns(int32 depth) const
{
	std::string columns;
	for (int32 column = 0; column < depth - 1; column++)
		columns += IsColumnOff(column) ? "\t" : "\t|";
	return columns;
}

void ListedTree::AppendColumn(std::string& prefix, const ListedFolder* folder) const
{
	prefix += '\t';
	if (HasBar(folder))
		prefix += '|';
}

std::string ListedTree::AncestorPrefix(const ListedFolder* folder) const
{
	// The folders' columns are found from the folder up, then turned round
	// after the root's: a column a level.
	std::string reversed;
	reversed.reserve(static_cast<size_t>(folder->ancestorPrefixLength));
	const ListedFolder* at = folder;
	for (; at->parent != nullptr; at = at->parent) {
		if (at->parent->depth < 1)
			continue;
		if (HasBar(at))
			reversed += '|';
		reversed += '\t';
	}
	std::string prefix = RootColumns(at->depth);
	prefix.reserve(static_cast<size_t>(folder->ancestorPrefixLength));
	prefix.append(reversed.rbegin(), reversed.rend());
	return prefix;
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
