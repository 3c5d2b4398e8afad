#ifndef FOLDTALLY_LISTED_TREE_H
#define FOLDTALLY_LISTED_TREE_H

// The records one walk yields: for every folder read, its entries in the
// listing's order, each with what the forms asked for need of it. The
// writers (text, JSON Lines, ncdu) read these records and nothing else.

#include <atomic>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <SupportDefs.h>

#include "FileTime.h"
#include "ListingVocabulary.h"
#include "RecordArena.h"

struct ListedFolder;

// The kind of an entry of the file type `type` (the S_IFMT bits of a mode;
// kUnknown for 0 and any other).
EntryKind KindOfFileType(uint32 type);

// One entry as the walk found it. Kept to 16 bytes, since a listing holds one
// per entry at once: what every form needs. The data of entries that were
// looked at lie beside, in the folder's `data` and `details`.
struct ListedEntry {
	uint32 nameOffset = 0; // into the folder's names
	uint8 nameLength = 0; // a name has at most 255 bytes
	EntryKind kind = EntryKind::kFile;
	// The entry was looked at: its data (and details, when kept) are read.
	bool hasData : 1 = false;
	// Left out by an exclude rule, a cache tag or another file system; kept
	// only for the forms that show such entries marked (ncdu).
	bool excluded : 1 = false;
	// Excluded for lying on another file system (not for a rule).
	bool otherFileSystem : 1 = false;
	// The folder below, when the walk descended into it.
	ListedFolder* folder = nullptr;
};

// What the text's data columns show of an entry.
struct EntryData {
	off_t size = 0;
	time_t creationTime = 0; // the birth time, else the modification time
	time_t modificationTime = 0;
};

// The nanoseconds of a time the file system does not keep.
constexpr int64 kNoTime = INT64_MIN;

// The rest of one look at an entry (its stat), for the forms that write it
// whole, for sorting by size or time, and for the totals of --du.
struct EntryDetails {
	int64 diskBytes = 0; // blocks * 512
	uint64 device = 0;
	uint64 inode = 0;
	uint32 mode = 0; // st_mode, type bits included
	uint32 userID = 0;
	uint32 groupID = 0;
	uint32 linkCount = 0;
	// Why the entry could not be looked at (B_OK when it was).
	status_t lookStatus = B_OK;
	FileTime modificationTime;
	FileTime changeTime;
	FileTime birthTime = kNoFileTime;
};

// One folder read by the walk. Its entries lie at `depth` (0 directly in the
// listed folder).
struct ListedFolder {
	ListedFolder* parent = nullptr;
	uint32 index = 0; // its entry in the parent
	int32 depth = 0;
	// Why the folder's entries could not be read; it then lists nothing.
	status_t status = B_OK;
	// Why some of its entries could not be looked at (a folder that may be
	// read but not searched); they show no data.
	status_t lookStatus = B_OK;
	// Its reading is over (its entries are final, but for the looks of a
	// large folder's ranges while threads walk).
	std::atomic<bool> read {false};
	// The last of its entries, as the directory gave them, was a link left
	// out of the listing (--symlinks not asked for), in a folder kept in the
	// directory's order: that link holds the corner of the folder's tree, and
	// no entry listed takes it, as the listing always had it.
	bool endsOnLeftOutLink = false;
	// Where the arena of the thread that read it stood just before: what
	// lies beyond is its records and those of the folders below it, when
	// the walk read them alone and in the listing's order; else null.
	const char* arenaMark = nullptr;
	// The arena of its own records (not those of the folders below it, but
	// their own folder records), when the walk gives each folder's back as
	// soon as it is written; else null, and they lie in the arena of the
	// thread that read it.
	RecordArena* ownArena = nullptr;
	// The names, each followed by a NUL, packed as the directory's reading
	// gave them (an entry left out keeps its place).
	RecordArray<char> names;
	RecordArray<ListedEntry> entries;
	// One for each entry when entries are looked at, else empty.
	RecordArray<EntryData> data;
	// One for each entry when the details are kept, else empty.
	RecordArray<EntryDetails> details;
	// One for each entry when link targets are kept (a link's own text, in
	// the walk's arenas), else empty.
	RecordArray<std::string_view> targets;
	// One for each entry when the entries sort by a size or a time that
	// neither the data nor the details keep: that size, or that time in
	// nanoseconds. Only while the folder waits for its sort.
	RecordArray<int64> sortValues;
	// The files with several links, when totals are worked out and the
	// details are not kept; in no order.
	struct LinkedFile {
		uint32 index;
		uint64 device;
		uint64 inode;
	};
	RecordArray<LinkedFile> linked;
	// With --du: the folder itself and everything listed below it, hard
	// links counted once per (device, inode). Unsigned, since sparse files
	// add up past 2^63; a sum past 2^64 stays at UINT64_MAX (as du's).
	uint64 totalSize = 0;
	uint64 totalDisk = 0;

	const char* NameOf(const ListedEntry& entry) const { return names.data() + entry.nameOffset; }
	uint32 IndexOf(const ListedEntry& entry) const
	{
		return static_cast<uint32>(&entry - entries.data());
	}
	const EntryData* DataOf(const ListedEntry& entry) const
	{
		return entry.hasData && !data.empty() ? &data[IndexOf(entry)] : nullptr;
	}
	const EntryDetails* DetailsOf(const ListedEntry& entry) const
	{
		return details.empty() ? nullptr : &details[IndexOf(entry)];
	}
	// Why an entry that shows no data (DataOf or DetailsOf null) was not
	// looked at.
	status_t WhyNoData(const ListedEntry& entry) const
	{
		const EntryDetails* entryDetails = DetailsOf(entry);
		if (entryDetails != nullptr && entryDetails->lookStatus != B_OK)
			return entryDetails->lookStatus;
		return lookStatus != B_OK ? lookStatus : B_ENTRY_NOT_FOUND;
	}
};

// A folder's records lie in the walk's arenas and own nothing: a tree is
// freed with its arenas' blocks, in a few calls however large or deep.
static_assert(std::is_trivially_destructible_v<ListedFolder>);

// What one walk gathered. Folders and their records are kept in arenas, one
// for each thread of the walk, so that they are made without a lock.
struct ListedTree {
	std::string rootPath;
	ListedFolder* root = nullptr;
	// The root folder's own look, when details are kept.
	EntryData rootData;
	EntryDetails rootDetails;
	bool rootHasData = false;
	// The names of large folders, in the buffers they were read into.
	std::vector<std::vector<char>> largeNames;
	// The address space of the arenas; before them, to outlive them.
	std::unique_ptr<RecordSpace> space;
	std::vector<RecordArena> arenas;

	ListedTree() = default;
	ListedTree(const ListedTree&) = delete;
	ListedTree& operator=(const ListedTree&) = delete;
	// Gives back the arenas of the folders that have their own.
	~ListedTree();

	// The absolute path of a folder of the tree.
	std::string PathOf(const ListedFolder* folder) const;
	// The path of an entry relative to the root: names joined by "/".
	std::string RelativePathOf(const ListedFolder& folder, const ListedEntry& entry) const;
	// The path of a folder relative to the root, "" for the root itself.
	std::string RelativePathOf(const ListedFolder& folder) const;
};

#endif
