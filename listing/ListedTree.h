#ifndef FOLDTALLY_LISTED_TREE_H
#define FOLDTALLY_LISTED_TREE_H

#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <SupportDefs.h>

struct ListedFolder;

enum class EntryKind : uint8 {
	kFile,
	kDirectory,
	kLink
};

// One line of the listing as the walk found it: what both the tree and the
// data columns need, looked at once.
struct ListedEntry {
	uint32 nameOffset = 0; // into the folder's names
	uint8 nameLength = 0; // a name has at most 255 bytes
	EntryKind kind = EntryKind::kFile;
	bool isLast = false; // the last entry its folder yielded
	bool hasData = false; // size and times were read
	off_t size = 0;
	time_t creationTime = 0;
	time_t modificationTime = 0;
	// The folder below, when the walk descended into it.
	ListedFolder* folder = nullptr;
};

// One folder read by the walk. Its entries lie at `depth` (0 directly in the
// listed folder). The prefix of its entries' lines is
// `ancestorPrefixLength` bytes of columns ("\t|" or "\t" each), then "\t",
// the connector and "--", when depth is 1 or more.
struct ListedFolder {
	ListedFolder* parent = nullptr;
	uint32 index = 0; // its entry in the parent
	int32 depth = 0;
	int32 ancestorPrefixLength = 0;
	// Why the folder's entries could not be read; it then lists nothing.
	status_t status = B_OK;
	// Why some of its entries could not be looked at (a folder that may be
	// read but not searched); they show no data.
	status_t lookStatus = B_OK;
	// The names, each followed by a NUL.
	std::unique_ptr<char[]> names;
	std::vector<ListedEntry> entries;

	const char* NameOf(const ListedEntry& entry) const { return names.get() + entry.nameOffset; }
	// The prefix length of its entries' lines.
	int32 PrefixLength() const { return depth >= 1 ? ancestorPrefixLength + 4 : 0; }
};

// What one walk gathered. Folders are kept in arenas, one for each thread of
// the walk, so that they are made without a lock and freed without
// recursion however deep the tree.
struct ListedTree {
	std::string rootPath;
	ListedFolder* root = nullptr;
	std::vector<std::deque<ListedFolder>> arenas;
	int32 longestLine = 0;
	// Columns that the caller turned off for the whole tree, sorted.
	std::vector<int32> columnsOff;

	bool IsColumnOff(int32 column) const;
	// Whether the column that `folder`'s entry in its parent draws, below a
	// parent at depth 1 or more, has a bar: it has none after the parent's
	// last entry, or where the column is turned off.
	bool HasBar(const ListedFolder* folder) const;
	// The columns part of the prefix of the root folder's entries' lines,
	// when they lie at `depth`: columns 0 to depth - 2, each "\t|" or,
	// turned off, "\t".
	std::string RootColumns(int32 depth) const;
	// The absolute path of a folder of the tree.
	std::string PathOf(const ListedFolder* folder) const;
	// The columns part of the prefix of `folder`'s entries' lines.
	std::string AncestorPrefix(const ListedFolder* folder) const;
	// Turns the prefix of a folder's parent into the folder's own, adding
	// the column that the folder's entry in its parent draws.
	void AppendColumn(std::string& prefix, const ListedFolder* folder) const;
};

// Calls `visit(folder, entry)` for every entry of the tree in the order of
// the listing: each entry, then the entries below it.
void ForEachListedEntry(const ListedTree& tree,
	const std::function<void(const ListedFolder&, const ListedEntry&)>& visit);

#endif
