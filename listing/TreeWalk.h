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

#include "FolderReader.h"
#include "ListedTree.h"
#include "ListingSettings.h"

// Reads a tree once, each folder by one thread of a pool (with a
// FolderReader), and keeps the records of every entry (ListedTree). The
// walk schedules the reading: the threads take folders from one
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
	// The records the walk keeps may take at most `bytes` (0: no limit);
	// beyond, the walk fails with B_NO_MEMORY and MemoryLimitReached()
	// says so.
	void SetMemoryLimit(int64 bytes) { fMemoryLimit = bytes; }
	bool MemoryLimitReached() const
	{
		return fTree.space != nullptr && fTree.space->LimitReached();
	}
	// Called in the calling thread after each folder it reads alone (see
	// Run), as a writer that goes along with the walk needs; a failure it
	// returns ends the walk with that status.
	void SetBetweenFolders(std::function<status_t()> between)
	{
		fBetweenFolders = std::move(between);
	}
	// When the walk reads on threads, the calling thread writes meanwhile:
	// it calls the function given to SetBetweenFolders whenever the folder
	// that `waitingFor` names (the one the writer waits for, or null) is
	// read, and between ticks. Each folder the threads read keeps its
	// records in an arena of its own, which Forget gives back; the threads
	// read ahead of the writer only while the records of the folders it
	// has not come to take less than `budget` bytes, and beyond that only
	// the folder the writer waits for (and the ranges of a large folder's
	// entries), so that a tree of any size takes about the same memory:
	// the budget, and the folders the writer is in.
	void WriteAlongWithThreads(std::function<const ListedFolder*()> waitingFor, int64 budget);
	// The records of `folder` and of the folders below it are no longer
	// needed: when the walk reads alone, their memory serves the next
	// folders; with a writer alongside the threads, the folder's own arena
	// goes. Called between folders, or by the writer alongside, only.
	void Forget(const ListedFolder& folder);
	// The writer alongside the threads goes into `folder`: its records are
	// no longer ahead of the writer, and leave the budget to the folders
	// after it. (The folders the writer is in would otherwise take the
	// budget, a large one most of it, and the threads would read only the
	// folder the writer waits for, each in turn, while it waits.) Called
	// by that writer only.
	void Entered(const ListedFolder& folder);
	int64 EntriesSeen() const { return fReader.EntriesSeen(); }
	int64 FoldersRead() const { return fReader.FoldersRead(); }
	// The path of a folder being read now, or "".
	std::string CurrentFolder() const;

private:
	struct Task;
	struct Ranges;

	void WaitForTheEnd(const std::function<void()>& tick);
	void Work(int32 worker);
	bool WorkAlone(const std::function<void()>& tick, bool untilKeptWaiting);
	std::unique_ptr<Task> RunUnlessStopped(int32 worker, Task& task);
	std::unique_ptr<Task> RunTask(int32 worker, Task& task);
	std::unique_ptr<Task> Schedule(ListedFolder& folder, FolderFound& found);
	void WriteAlongside(const std::function<void()>& tick);
	bool MayRun(const Task& task) const;
	std::unique_ptr<Task> TakeTask(std::unique_lock<std::mutex>& guard);
	void MarkRead(ListedFolder& folder);
	bool InListingOrder() const;
	static const ListedFolder& FolderOf(const Task& task);
	static bool ComesLater(const std::unique_ptr<Task>& a, const std::unique_ptr<Task>& b);
	void Stack(std::unique_ptr<Task> task);
	void ForgetRecords(ListedFolder& folder);
	void Push(std::span<std::unique_ptr<Task>> tasks);
	void Finish();
	void LeaveCacheFolders();

	WalkSettings fSettings;
	WalkStop fStop;
	ListedTree fTree;
	FolderReader fReader;
	// The calling thread reads alone, as worker 0.
	bool fAlone = false;
	std::function<status_t()> fBetweenFolders;
	// The writer alongside the threads: the folder it waits for, and the
	// bytes of records the threads may hold ahead of it (0: no limit).
	std::function<const ListedFolder*()> fWaitingFor;
	int64 fBudget = 0;
	int64 fMemoryLimit = 0;
	std::atomic<int64> fHeldBytes {0};
	std::atomic<const ListedFolder*> fWanted {nullptr};
	// Threads waiting for room; under fLock.
	int32 fWaitingForRoom = 0;

	// The folders (and ranges of entries) waiting to be read.
	std::mutex fLock;
	std::condition_variable fAvailable;
	std::condition_variable fFinished;
	std::vector<std::unique_ptr<Task>> fStack;
	int64 fOutstanding = 0;

	// Folders found to hold a cache tag, and large folders whose order
	// waits for the look at their entries; under fLock while the walk runs.
	std::vector<ListedFolder*> fCacheFolders;
	std::vector<ListedFolder*> fUnsorted;
};

#endif
