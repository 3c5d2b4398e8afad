#ifndef FOLDTALLY_TREE_WALK_H
#define FOLDTALLY_TREE_WALK_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <Entry.h>
#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingSettings.h"

class BDirectory;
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

// Reads a tree once, each folder by one thread of a pool, and keeps the
// records of every entry (ListedTree). The threads take folders from one
// stack, the most recently found first, so that the walk stays close to a
// depth-first one and holds few folders open at a time; a large folder's
// entries are looked at by several threads side by side.
//
// A folder that cannot be read is kept with its reason and lists nothing;
// what cannot be read for want of memory or descriptors, or threads that
// cannot be started, fails the whole walk instead: its listing would be
// short without saying so.
class TreeWalk {
public:
	TreeWalk(const WalkSettings& settings, const CancelToken* cancel);
	~TreeWalk();

	// Reads the tree below `root` on `threads` threads, calling `tick`
	// about ten times a second from the calling thread. B_OK, B_CANCELED,
	// or why the walk failed.
	//
	// With `aloneAtFirst`, the calling thread reads the folders itself, and
	// the threads start only once it finds itself kept waiting (for the
	// disk, mostly): on one processor, more threads gain nothing while the
	// folders come from the cache, and a process of one thread has every
	// call into the kernel cheaper (a descriptor's table that no other
	// thread shares is looked up without taking a reference). The walk then
	// needs no thread to start, and goes on alone if none can.
	status_t Run(const BEntry& root, int32 threads, const std::function<void()>& tick,
		bool aloneAtFirst = false);

	ListedTree& Tree() { return fTree; }
	// Called in the calling thread after each folder it reads alone (see
	// Run), as a writer that goes along with the walk needs; a failure it
	// returns ends the walk with that status.
	void SetBetweenFolders(std::function<status_t()> between)
	{
		fBetweenFolders = std::move(between);
	}
	// The records of `folder` and of the folders below it are no longer
	// needed: when the walk reads alone, their memory serves the next
	// folders. Called between folders only.
	void Forget(const ListedFolder& folder);
	int64 EntriesSeen() const { return fEntriesSeen.load(std::memory_order_relaxed); }
	int64 FoldersRead() const { return fFoldersRead.load(std::memory_order_relaxed); }
	// The path of a folder being read now, or "".
	std::string CurrentFolder() const;

private:
	struct Task;
	struct FolderLook;

	void WaitForTheEnd(const std::function<void()>& tick);
	void Work(int32 worker);
	bool WorkAlone(const std::function<void()>& tick, bool untilKeptWaiting);
	std::unique_ptr<Task> RunUnlessStopped(int32 worker, Task& task);
	std::unique_ptr<Task> RunTask(int32 worker, Task& task);
	std::unique_ptr<Task> ReadFolder(int32 worker, ListedFolder& folder, const BEntry& entry);
	status_t LookAt(int32 worker, const BEntry& entry, ListedFolder& folder, uint32 index);
	void LookAtRange(int32 worker, FolderLook& look, uint32 first, uint32 last);
	status_t KeepNames(int32 worker, ListedFolder& folder, BDirectory& directory);
	void AddSubfolders(int32 worker, ListedFolder& folder, std::vector<BEntry>& entries,
		std::vector<uint32>& indices);
	void Push(std::span<std::unique_ptr<Task>> tasks);
	void Fail(status_t status);
	bool ShouldStop() const;
	void Finish();
	void SortFolder(ListedFolder& folder);
	void LeaveCacheFolders();
	bool IsOnAnotherFileSystem(const BEntry& entry, const ListedFolder& folder, uint32 index) const;
	bool KeepsSortValues() const;
	bool KeepsLinkedFiles() const;
	// The arena of the thread `worker`, its own while the walk runs.
	RecordArena& Arena(int32 worker) { return fTree.arenas[static_cast<size_t>(worker)]; }

	WalkSettings fSettings;
	const CancelToken* fCancel;
	ListedTree fTree;
	uint64 fRootDevice = 0;
	// The calling thread reads alone, as worker 0.
	bool fAlone = false;
	std::function<status_t()> fBetweenFolders;

	// The folders (and ranges of entries) waiting to be read.
	std::mutex fLock;
	std::condition_variable fAvailable;
	std::condition_variable fFinished;
	std::vector<std::unique_ptr<Task>> fStack;
	int64 fOutstanding = 0;

	std::atomic<status_t> fFailure {B_OK};
	std::atomic<int64> fEntriesSeen {0};
	std::atomic<int64> fFoldersRead {0};
	std::atomic<ListedFolder*> fCurrentFolder {nullptr};
	// Folders found to hold a cache tag, and large folders whose order
	// waits for the look at their entries; under fLock while the walk runs.
	std::vector<ListedFolder*> fCacheFolders;
	std::vector<ListedFolder*> fUnsorted;
	// For each thread: the room for the values of the folder it sorts
	// now, and for the names of the folder it reads now.
	std::vector<std::vector<int64>> fSortValues;
	std::vector<std::vector<char>> fNames;
};

#endif
