#include "TreeWalk.h"

#include <OS.h>
#include <Path.h>
#include <ThreadUsage.h>

#include "FolderTotals.h"
#include "Workers.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace {

constexpr auto kTickInterval = std::chrono::milliseconds(100);
constexpr bigtime_t kTickMicroseconds =
	std::chrono::duration_cast<std::chrono::microseconds>(kTickInterval).count();

// Whether the calling thread is kept waiting: whether, over two stretches
// of a few milliseconds in a row, it waited (for the disk, mostly) and ran
// for less than three quarters of each. A folder read from the cache keeps
// a thread running throughout, one read from the disk leaves it waiting; a
// few folders whose blocks the cache had let go do not make a cold tree.
// A thread only kept from its processor for a while (by other work, by the
// machine's host) has not waited.
class WaitWatch {
public:
	WaitWatch() :
		fStart(system_time()),
		fStartUsage(BPrivate::CallingThreadUsage())
	{
	}

	bool KeptWaiting(bigtime_t now)
	{
		bigtime_t stretch = now - fStart;
		if (stretch < kStretch)
			return false;
		BPrivate::ThreadUsage usage = BPrivate::CallingThreadUsage();
		bool waited = usage.waits > fStartUsage.waits
			&& stretch - (usage.runTime - fStartUsage.runTime) > stretch / 4;
		fStart = now;
		fStartUsage = usage;
		fWaitedRow = waited ? fWaitedRow + 1 : 0;
		return fWaitedRow >= kStretchesInARow;
	}

private:
	static constexpr bigtime_t kStretch = 5000;
	static constexpr int kStretchesInARow = 2;

	bigtime_t fStart;
	BPrivate::ThreadUsage fStartUsage;
	int fWaitedRow = 0;
};

} // namespace

struct TreeWalk::Task {
	// Read `entry` into `folder`...
	ListedFolder* folder = nullptr;
	BEntry entry;
	// ...or look at the entries first to last of a large folder.
	std::shared_ptr<Ranges> ranges;
	uint32 first = 0;
	uint32 last = 0;
};

// The ranges of a large folder's entries to look at. The folder is read
// once the last of them is done; then, when the walk gives each folder's
// records back, it is sorted, if its order waited for them, and only then
// are the folders below it read, so that none of them is read while the
// sort moves its entry.
struct TreeWalk::Ranges {
	std::shared_ptr<FolderLook> look;
	std::atomic<uint32> left {0};
	bool sortWhenDone = false;
	std::vector<std::unique_ptr<Task>> after;
};

TreeWalk::TreeWalk(const WalkSettings& settings, const CancelToken* cancel) :
	fSettings(settings),
	fStop(cancel),
	fReader(fSettings, fTree, fStop)
{
}

TreeWalk::~TreeWalk() = default;

std::string TreeWalk::CurrentFolder() const
{
	const ListedFolder* folder = fReader.CurrentFolder();
	return folder != nullptr ? fTree.PathOf(folder) : std::string();
}

status_t TreeWalk::Run(const BEntry& root, int32 threads, const std::function<void()>& tick,
	bool aloneAtFirst)
{
	BPath path;
	if (root.GetPath(&path) == B_OK && path.Path() != nullptr)
		fTree.rootPath = path.Path();
	int32 workers = std::max<int32>(threads, 1);
	fTree.space = std::make_unique<RecordSpace>();
	fTree.space->SetLimit(fMemoryLimit);
	fTree.arenas.reserve(static_cast<size_t>(workers) + 1);
	for (int32 i = 0; i <= workers; i++)
		fTree.arenas.emplace_back(fTree.space.get());
	fReader.Start(workers, root);

	ListedFolder& top = *fTree.arenas.back().Make<ListedFolder>();
	fTree.root = &top;

	auto task = std::make_unique<Task>();
	task->folder = &top;
	task->entry = root;
	fStack.push_back(std::move(task));
	fOutstanding = 1;

	bool done = aloneAtFirst && WorkAlone(tick, true);
	if (!done) {
		status_t status = RunOnWorkers(
			workers, true, [this](int32 worker) { Work(worker); },
			[&] {
				if (fWaitingFor)
					WriteAlongside(tick);
				else
					WaitForTheEnd(tick);
			});
		if (status != B_OK && !aloneAtFirst)
			return status;
		if (status != B_OK)
			WorkAlone(tick, false);
	}
	if (fStop.Failure() != B_OK)
		return fStop.Failure();
	if (fStop.IsCanceled())
		return B_CANCELED;
	try {
		Finish();
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return B_OK;
}

void TreeWalk::WaitForTheEnd(const std::function<void()>& tick)
{
	std::unique_lock guard(fLock);
	while (fOutstanding > 0) {
		if (fFinished.wait_for(guard, kTickInterval) == std::cv_status::timeout && tick) {
			guard.unlock();
			tick();
			guard.lock();
		}
	}
}

// Runs the walk's tasks on the calling thread, as worker 0, calling `tick`
// between them. True once the walk is done; false when it was kept waiting
// and `untilKeptWaiting` is set: the task it was at is left to the threads.
bool TreeWalk::WorkAlone(const std::function<void()>& tick, bool untilKeptWaiting)
{
	fAlone = true;
	WaitWatch watch;
	bigtime_t nextTick = system_time() + kTickMicroseconds;
	std::unique_ptr<Task> task;
	for (;;) {
		if (task == nullptr) {
			std::lock_guard guard(fLock);
			// Alone, no task is out while the stack is empty.
			if (fStack.empty())
				return true;
			task = std::move(fStack.back());
			fStack.pop_back();
		}
		task = RunUnlessStopped(0, *task);
		if (task == nullptr) {
			std::lock_guard guard(fLock);
			fOutstanding--;
		}
		if (fBetweenFolders) {
			if (status_t status = fBetweenFolders(); status != B_OK)
				fStop.Fail(status);
		}
		bigtime_t now = system_time();
		if (tick && now >= nextTick) {
			tick();
			nextTick = now + kTickMicroseconds;
		}
		if (untilKeptWaiting && watch.KeptWaiting(now)) {
			std::lock_guard guard(fLock);
			if (task != nullptr)
				fStack.push_back(std::move(task));
			fAlone = false;
			if (InListingOrder())
				std::make_heap(fStack.begin(), fStack.end(), ComesLater);
			return false;
		}
	}
}

// The calling thread, while the threads read: writes as far as the folders
// read allow, whenever the folder the writer waits for is read, and ticks
// about ten times a second; returns once the walk is done or stops.
void TreeWalk::WriteAlongside(const std::function<void()>& tick)
{
	auto nextTick = std::chrono::steady_clock::now() + kTickInterval;
	for (;;) {
		if (status_t status = fBetweenFolders(); status != B_OK)
			fStop.Fail(status);
		const ListedFolder* wanted = fWaitingFor();
		std::unique_lock guard(fLock);
		if (wanted != fWanted.load()) {
			fWanted.store(wanted);
			// Threads short of room may read this one.
			if (fWaitingForRoom > 0)
				fAvailable.notify_all();
		}
		bool ticks = false;
		while (fOutstanding > 0 && !fStop.ShouldStop()
			&& (wanted == nullptr || !wanted->read.load())) {
			if (fFinished.wait_until(guard, nextTick) == std::cv_status::timeout) {
				ticks = true;
				break;
			}
		}
		if (fOutstanding == 0 || fStop.ShouldStop())
			return;
		guard.unlock();
		if (ticks) {
			if (tick)
				tick();
			nextTick = std::chrono::steady_clock::now() + kTickInterval;
		}
	}
}

// Whether a thread may run `task` now: when the records not yet given back
// leave room, or when it is the folder the writer waits for, or a range of
// a folder's entries (which makes no records).
bool TreeWalk::MayRun(const Task& task) const
{
	return fBudget == 0 || fHeldBytes.load(std::memory_order_relaxed) < fBudget
		|| task.ranges != nullptr || task.folder == fWanted.load() || fStop.ShouldStop();
}

// The next task for a thread to run, under the lock: the most recently
// found, or when short of room one it may run; null once the walk is done.
std::unique_ptr<TreeWalk::Task> TreeWalk::TakeTask(std::unique_lock<std::mutex>& guard)
{
	for (;;) {
		if (fStack.empty()) {
			if (fOutstanding == 0)
				return nullptr;
			fAvailable.wait(guard);
			continue;
		}
		if (!InListingOrder()) {
			std::unique_ptr<Task> task = std::move(fStack.back());
			fStack.pop_back();
			return task;
		}
		if (MayRun(*fStack.front())) {
			std::pop_heap(fStack.begin(), fStack.end(), ComesLater);
			std::unique_ptr<Task> task = std::move(fStack.back());
			fStack.pop_back();
			return task;
		}
		fWaitingForRoom++;
		fAvailable.wait(guard);
		fWaitingForRoom--;
	}
}

void TreeWalk::Work(int32 worker)
{
	std::unique_ptr<Task> task;
	for (;;) {
		{
			std::unique_lock guard(fLock);
			// A task kept back for want of room goes back on the stack, still
			// outstanding.
			if (task != nullptr)
				Stack(std::move(task));
			task = TakeTask(guard);
			if (task == nullptr)
				return;
		}
		// A task may hand back one of the tasks it found, to be run here
		// next: down a chain of folders, no other thread need wake.
		do
			task = RunUnlessStopped(worker, *task);
		while (task != nullptr && MayRun(*task));
		if (task != nullptr)
			continue;
		std::lock_guard guard(fLock);
		if (--fOutstanding == 0) {
			fAvailable.notify_all();
			fFinished.notify_all();
		}
	}
}

// Whether the threads take their tasks in the listing's order, the first
// first, rather than the most recently found: with a writer alongside, so
// that what they read ahead of it is what it comes to next.
bool TreeWalk::InListingOrder() const
{
	return fWaitingFor && !fAlone;
}

// The folder a task reads or looks into.
const ListedFolder& TreeWalk::FolderOf(const Task& task)
{
	return task.ranges != nullptr ? *task.ranges->look->folder : *task.folder;
}

// Whether task `a` comes after task `b` in the listing's order: by the
// entries of their folders' first parents that differ; a range by its first
// entry. No task's folder lies below another's, since a folder's tasks are
// made once it is read.
bool TreeWalk::ComesLater(const std::unique_ptr<Task>& a, const std::unique_ptr<Task>& b)
{
	const ListedFolder* x = &FolderOf(*a);
	const ListedFolder* y = &FolderOf(*b);
	if (x == y)
		return a->first > b->first;
	while (x->depth > y->depth)
		x = x->parent;
	while (y->depth > x->depth)
		y = y->parent;
	if (x == y)
		return FolderOf(*a).depth > FolderOf(*b).depth;
	while (x->parent != y->parent) {
		x = x->parent;
		y = y->parent;
	}
	return x->index > y->index;
}

// Puts a task on the stack, under the lock.
void TreeWalk::Stack(std::unique_ptr<Task> task)
{
	fStack.push_back(std::move(task));
	if (InListingOrder())
		std::push_heap(fStack.begin(), fStack.end(), ComesLater);
}

void TreeWalk::Push(std::span<std::unique_ptr<Task>> tasks)
{
	if (tasks.empty())
		return;
	std::lock_guard guard(fLock);
	fOutstanding += static_cast<int64>(tasks.size());
	// Pushed in reverse, so that the first is taken first.
	for (auto it = tasks.rbegin(); it != tasks.rend(); ++it)
		Stack(std::move(*it));
	if (tasks.size() == 1)
		fAvailable.notify_one();
	else
		fAvailable.notify_all();
}

// Runs the task, unless the walk stops; running out of memory stops it.
std::unique_ptr<TreeWalk::Task> TreeWalk::RunUnlessStopped(int32 worker, Task& task)
{
	if (fStop.ShouldStop())
		return nullptr;
	try {
		return RunTask(worker, task);
	} catch (const std::bad_alloc&) {
		fStop.Fail(B_NO_MEMORY);
		return nullptr;
	}
}

std::unique_ptr<TreeWalk::Task> TreeWalk::RunTask(int32 worker, Task& task)
{
	if (task.ranges != nullptr) {
		Ranges& ranges = *task.ranges;
		fReader.LookAtRange(worker, *ranges.look, task.first, task.last);
		if (ranges.left.fetch_sub(1) == 1) {
			ListedFolder& folder = *ranges.look->folder;
			if (ranges.sortWhenDone)
				fReader.Sort(folder);
			Push(ranges.after);
			MarkRead(folder);
		}
		return nullptr;
	}
	ListedFolder& folder = *task.folder;
	FolderFound found = fReader.Read(worker, folder, task.entry, fAlone);
	return Schedule(folder, found);
}

// The folder's records are final: the writer may come to them.
void TreeWalk::MarkRead(ListedFolder& folder)
{
	if (RecordArena* arena = folder.ownArena) {
		if (folder.entries.empty()) {
			// No writer comes into it, to give them back.
			ForgetRecords(folder);
		} else {
			fHeldBytes.fetch_add(static_cast<int64>(arena->BytesTaken()));
		}
	}
	folder.read.store(true);
	if (fWanted.load() == &folder) {
		std::lock_guard guard(fLock);
		fFinished.notify_all();
	}
}

// Its records, given back: its shell stays, in its parent's records, but
// shows nothing.
void TreeWalk::ForgetRecords(ListedFolder& folder)
{
	delete folder.ownArena;
	folder.ownArena = nullptr;
	folder.names = {};
	folder.entries = {};
	folder.data = {};
	folder.details = {};
	folder.targets = {};
	folder.sortValues = {};
	folder.linked = {};
}

// What a folder's reading found becomes tasks: one for each folder below
// it, then its ranges to look at. Returns the first, for the calling
// thread to run next, and leaves the others to the pool.
std::unique_ptr<TreeWalk::Task> TreeWalk::Schedule(ListedFolder& folder, FolderFound& found)
{
	if (found.holdsCacheTag) {
		{
			std::lock_guard guard(fLock);
			fCacheFolders.push_back(&folder);
			// Alone, or with a writer alongside, its parent's entry leaves
			// the listing at once, before the writer comes to it.
			if (fAlone || fWaitingFor)
				LeaveCacheFolders();
		}
		MarkRead(folder);
		return nullptr;
	}
	bool sortWhenDone = found.sortsLater && found.look != nullptr && fWaitingFor;
	if (found.sortsLater && !sortWhenDone) {
		std::lock_guard guard(fLock);
		fUnsorted.push_back(&folder);
	}
	std::vector<std::unique_ptr<Task>> tasks;
	std::shared_ptr<Ranges> ranges;
	if (found.look != nullptr) {
		ranges = std::make_shared<Ranges>();
		ranges->look = std::move(found.look);
		ranges->sortWhenDone = sortWhenDone;
	}
	std::vector<std::unique_ptr<Task>>& reads = sortWhenDone ? ranges->after : tasks;
	reads.reserve(found.subfolders.size());
	for (auto& [child, entry] : found.subfolders) {
		auto read = std::make_unique<Task>();
		read->folder = child;
		read->entry = std::move(entry);
		reads.push_back(std::move(read));
	}
	if (ranges != nullptr) {
		constexpr uint32 range = FolderReader::kLookRange;
		uint32 count = 0;
		for (uint32 first = 0; first < folder.entries.size(); first += range) {
			auto look = std::make_unique<Task>();
			look->ranges = ranges;
			look->first = first;
			look->last = std::min<uint32>(first + range, folder.entries.size());
			tasks.push_back(std::move(look));
			count++;
		}
		ranges->left.store(count);
	}
	std::unique_ptr<Task> next;
	if (!tasks.empty()) {
		next = std::move(tasks.front());
		Push(std::span(tasks).subspan(1));
	}
	// With ranges, the last of them marks it read.
	if (ranges == nullptr)
		MarkRead(folder);
	return next;
}

// What is left once every folder is read: the folders that hold a cache
// tag leave their parents' listings, the folders whose order waited for
// their data are sorted, and the totals are worked out.
void TreeWalk::Finish()
{
	LeaveCacheFolders();
	// The totals do not depend on the order; sizes to sort by may depend on
	// the totals.
	if (fSettings.totals)
		AddUpTotals(fTree);
	for (ListedFolder* folder : fUnsorted)
		fReader.Sort(*folder);
}

// The folders found to hold a cache tag leave their parents' listings.
void TreeWalk::LeaveCacheFolders()
{
	for (ListedFolder* folder : fCacheFolders) {
		ListedFolder& parent = *folder->parent;
		parent.entries[folder->index].excluded = true;
	}
	fCacheFolders.clear();
}

void TreeWalk::WriteAlongWithThreads(std::function<const ListedFolder*()> waitingFor, int64 budget)
{
	fWaitingFor = std::move(waitingFor);
	fBudget = budget;
	fReader.GiveBackEachFolder();
}

// Its records are no longer ahead of the writer: threads kept waiting for
// room may go on. (The writer goes into every folder it leaves, and into
// none twice: Forget has nothing more to give back.)
void TreeWalk::Entered(const ListedFolder& folder)
{
	if (folder.ownArena == nullptr)
		return;
	int64 bytes = static_cast<int64>(folder.ownArena->BytesTaken());
	int64 held = fHeldBytes.fetch_sub(bytes) - bytes;
	if (held < fBudget && held + bytes >= fBudget) {
		std::lock_guard guard(fLock);
		if (fWaitingForRoom > 0)
			fAvailable.notify_all();
	}
}

void TreeWalk::Forget(const ListedFolder& folder)
{
	if (folder.ownArena != nullptr) {
		ListedFolder& forgotten = const_cast<ListedFolder&>(folder);
		// The folder being read now is never below one given back.
		for (const ListedFolder* current = fReader.CurrentFolder(); current != nullptr;
			 current = current->parent) {
			if (current == &folder) {
				fReader.ForgetCurrentFolder();
				break;
			}
		}
		ForgetRecords(forgotten);
		return;
	}
	if (!fAlone || folder.arenaMark == nullptr || !fTree.arenas[0].ReleaseTo(folder.arenaMark))
		return;
	// Its shell stays, in its parent's records, but shows nothing.
	ListedFolder& forgotten = const_cast<ListedFolder&>(folder);
	forgotten.names = {};
	forgotten.entries = {};
	forgotten.data = {};
	forgotten.details = {};
	forgotten.targets = {};
	forgotten.arenaMark = nullptr;
	fReader.ForgetCurrentFolder();
}
