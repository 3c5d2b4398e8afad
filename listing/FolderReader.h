#ifndef FOLDTALLY_FOLDER_READER_H
#define FOLDTALLY_FOLDER_READER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <Directory.h>
#include <Entry.h>
#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingSettings.h"

class ExcludeRules;

// What the walk is to read and keep.
struct WalkSettings {
	bool recurse = true;
	bool includeSymlinks = false;
	// Read every entry's size and times (for the data columns).
	bool lookAtEntries = false;
	// Keep the whole look at every entry (EntryDetails); implies a look.
	bool keepDetails = false;
	// Keep each link's target (with the details).
	bool keepTargets = false;
	// Keep excluded entries, marked, instead of leaving them out.
	bool keepExcluded = false;
	// The order within each folder.
	SortKey sort = SortKey::kNone;
	bool reverse = false;
	bool dirsFirst = false;
	// Entries left out by name or path; null or empty for none.
	const ExcludeRules* excludes = nullptr;
	bool excludeCaches = false;
	bool oneFileSystem = false;
	// 0: no limit; N: entries at depth < N are kept.
	int32 maxDepth = 0;
	// Work out each folder's totals (ListedFolder::totalSize, totalDisk).
	bool totals = false;

	bool LooksAtEntries() const { return lookAtEntries || keepDetails || SortsByValue(sort); }
	// Whether the entries' data are kept (EntryData).
	bool KeepsData() const { return lookAtEntries || keepDetails; }
	bool Sorts() const { return sort != SortKey::kNone || dirsFirst; }
};

// Whether a walk is to stop: its first failure, or its cancel. Shared by
// the walk's threads.
class WalkStop {
public:
	explicit WalkStop(const CancelToken* cancel) :
		fCancel(cancel)
	{
	}

	bool ShouldStop() const
	{
		return fFailure.load(std::memory_order_relaxed) != B_OK
			|| (fCancel != nullptr && fCancel->IsCanceled());
	}
	bool IsCanceled() const { return fCancel != nullptr && fCancel->IsCanceled(); }
	// The first failure is the one the walk reports.
	void Fail(status_t status)
	{
		status_t none = B_OK;
		fFailure.compare_exchange_strong(none, status);
	}
	status_t Failure() const { return fFailure.load(); }

private:
	const CancelToken* fCancel;
	std::atomic<status_t> fFailure {B_OK};
};

// The entries of a large folder, looked at in ranges by several threads.
struct FolderLook {
	ListedFolder* folder;
	BDirectory directory;
	// The indices of the folder's entries in the order they are looked at.
	std::vector<uint32> order;
};

// What reading one folder found, for the walk to schedule.
struct FolderFound {
	// The folders below it to read, each into its record.
	std::vector<std::pair<ListedFolder*, BEntry>> subfolders;
	// Its entries to look at in ranges, after the reading, when it is large.
	std::shared_ptr<FolderLook> look;
	// It holds a cache tag: it leaves its parent's listing, unread.
	bool holdsCacheTag = false;
	// Its order waits for the looks of its ranges, or for the totals.
	bool sortsLater = false;
};

// Reads folders into the records of a tree: a folder's entries, in the
// order asked for, with what the settings keep of each. Each thread of the
// walk reads with its own arena and its own room for names and values to
// sort by; a large folder's entries are looked at in ranges, by several
// threads side by side. The entries of a folder are looked at in the order
// of their nodes, which the records do not take. What cannot be read for want of memory or
// descriptors fails the whole walk (through its WalkStop); what else cannot
// be read is the folder's or the entry's status.
class FolderReader {
public:
	// A large folder has its entries looked at by several threads, in
	// ranges of this many.
	static constexpr uint32 kLookRange = 2048;

	FolderReader(const WalkSettings& settings, ListedTree& tree, WalkStop& stop);

	// Room for `workers` threads, and the look at the root itself.
	void Start(int32 workers, const BEntry& root);
	// Each folder that the threads read keeps its records in an arena of
	// its own (ListedFolder::ownArena), to be given back once written.
	void GiveBackEachFolder() { fOwnArenas = true; }
	// Reads `entry` into `folder` on thread `worker`. `alone`: the walk
	// reads alone and in the listing's order (see TreeWalk::Run), so that a
	// writer may come to the folder's entries as soon as this returns.
	FolderFound Read(int32 worker, ListedFolder& folder, const BEntry& entry, bool alone);
	// Looks at the entries first to last of a large folder.
	void LookAtRange(int32 worker, FolderLook& look, uint32 first, uint32 last);
	// Puts the folder's entries in the order asked for; returns the old index
	// of each new place (SortFolder).
	std::vector<uint32> Sort(ListedFolder& folder) const;

	int64 EntriesSeen() const { return fEntriesSeen.load(std::memory_order_relaxed); }
	int64 FoldersRead() const { return fFoldersRead.load(std::memory_order_relaxed); }
	// A folder being read now, or null.
	const ListedFolder* CurrentFolder() const { return fCurrentFolder.load(); }
	void ForgetCurrentFolder() { fCurrentFolder.store(nullptr); }

private:
	// An entry to look at: its node, its record, and its place among the
	// folders below (-1 when it is none).
	struct NodeLook {
		ino_t node;
		uint32 index;
		int32 subfolder;
	};
	// Of the entries that could not be looked at, why the first, in the
	// directory's order, could not, whatever order the looks were in.
	struct FirstLookFailure {
		uint32 index = UINT32_MAX;
		status_t status = B_OK;
		void Note(uint32 at, status_t why)
		{
			if (why != B_OK && at < index) {
				index = at;
				status = why;
			}
		}
	};

	bool LookInNodeOrder(int32 worker, ListedFolder& folder, const BDirectory& directory,
		std::vector<NodeLook>& looks, std::vector<BEntry>& subfolders, FirstLookFailure& failure);
	void LeaveOtherFileSystems(ListedFolder& folder, std::vector<BEntry>& entries,
		std::vector<uint32>& indices, bool descend) const;
	status_t LookAt(int32 worker, const BEntry& entry, ListedFolder& folder, uint32 index,
		bool inRange);
	size_t RecordBytes(int32 count) const;
	status_t KeepNames(int32 worker, ListedFolder& folder, BDirectory& directory);
	void AddSubfolders(int32 worker, ListedFolder& folder, FolderFound& found,
		std::vector<BEntry>& entries, std::vector<uint32>& indices);
	bool IsOnAnotherFileSystem(const BEntry& entry, const ListedFolder& folder, uint32 index) const;
	bool KeepsSortValues() const;
	bool KeepsLinkedFiles() const;
	// The arena of the thread `worker`, its own while the walk runs.
	RecordArena& Arena(int32 worker) { return fTree.arenas[static_cast<size_t>(worker)]; }
	// Where the records of `folder` go: its own arena, if it has one.
	RecordArena& ArenaOf(int32 worker, ListedFolder& folder)
	{
		return folder.ownArena != nullptr ? *folder.ownArena : Arena(worker);
	}

	const WalkSettings& fSettings;
	ListedTree& fTree;
	WalkStop& fStop;
	uint64 fRootDevice = 0;
	bool fOwnArenas = false;
	// What threads share of the tree: a folder's files with several links
	// and its status, met by its ranges side by side, and the names of
	// large folders.
	std::mutex fLock;
	std::atomic<int64> fEntriesSeen {0};
	std::atomic<int64> fFoldersRead {0};
	std::atomic<ListedFolder*> fCurrentFolder {nullptr};
	// For each thread: the room for the values of the folder it sorts
	// now, and for the names of the folder it reads now.
	std::vector<std::vector<int64>> fSortValues;
	std::vector<std::vector<char>> fNames;
	// For each thread: the entries of the folder it reads now, to look at.
	std::vector<std::vector<NodeLook>> fLooks;
	std::vector<std::vector<NodeLook>> fRanged;
};

#endif
