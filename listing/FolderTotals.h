#ifndef FOLDTALLY_FOLDER_TOTALS_H
#define FOLDTALLY_FOLDER_TOTALS_H

#include "ListedTree.h"

// Works out every folder's totals (ListedFolder::totalSize, totalDisk): the
// folder itself and every entry listed below it, each file with several
// links once per (device, inode) within a total. The entries must have been
// looked at.
void AddUpTotals(ListedTree& tree);

// The size or disk use of one entry, in the totals: none is negative.
inline uint64 Unsigned(int64 size)
{
	return size > 0 ? static_cast<uint64>(size) : 0;
}

// A folder entry's totals, once worked out: those of the folder below it,
// or its own size and disk where the walk did not go into it.
struct EntryTotals {
	uint64 size = 0;
	uint64 disk = 0;
};

inline EntryTotals TotalsOf(const ListedEntry& entry, const EntryData& data,
	const EntryDetails& details)
{
	if (entry.folder != nullptr)
		return {entry.folder->totalSize, entry.folder->totalDisk};
	return {static_cast<uint64>(data.size), static_cast<uint64>(details.diskBytes)};
}

#endif
