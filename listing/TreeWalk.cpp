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
	std::shared_ptr<FolderLook> look;
	uint32 first = 0;
	uint32 last = 0;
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
			workers, true, [this](int32 worker) { Work(worker); }, [&] { WaitForTheEnd(tick); });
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
			if (task != nullptr) {
				std::lock_guard guard(fLock);
				fStack.push_back(std::move(task));
			}
			fAlone = false;
			return false;
		}
	}
}

void TreeWalk::Work(int32 worker)
{
	for (;;) {
		std::unique_ptr<Task> task;
		{
			std::unique_lock guard(fLock);
			fAvailable.wait(guard, [this] { return !fStack.empty() || fOutstanding == 0; });
			if (fStack.empty())
				return;
			task = std::move(fStack.back());
			fStack.pop_back();
		}
		// A task may hand back one of the tasks it found, to be run here
		// next: down a chain of folders, no other thread need wake.
		while (task != nullptr)
			task = RunUnlessStopped(worker, *task);
		std::lock_guard guard(fLock);
		if (--fOutstanding == 0) {
			fAvailable.notify_all();
			fFinished.notify_all();
		}
	}
}

void TreeWalk::Push(std::span<std::unique_ptr<Task>> tasks)
{
	if (tasks.empty())
		return;
	std::lock_guard guard(fLock);
	fOutstanding += static_cast<int64>(tasks.size());
	// Pushed in reverse, so that the first is taken first.
	for (auto it = tasks.rbegin(); it != tasks.rend(); ++it)
		fStack.push_back(std::move(*it));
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
	if (task.look != nullptr) {
		fReader.LookAtRange(worker, *task.look, task.first, task.last);
		return nullptr;
	}
	ListedFolder& folder = *task.folder;
	FolderFound found = fReader.Read(worker, folder, task.entry, fAlone);
	std::unique_ptr<Task> next = Schedule(folder, found);
	folder.read = true;
	return next;
}

// What a folder's reading found becomes tasks: one for each folder below
// it, then its ranges to look at. Returns the first, for the calling
// thread to run next, and leaves the others to the pool.
std::unique_ptr<TreeWalk::Task> TreeWalk::Schedule(ListedFolder& folder, FolderFound& found)
{
	if (found.holdsCacheTag) {
		std::lock_guard guard(fLock);
		fCacheFolders.push_back(&folder);
		// Alone, its parent's entry leaves the listing at once, before a
		// writer that goes along with the walk comes to it.
		if (fAlone)
			LeaveCacheFolders();
		return nullptr;
	}
	if (found.sortsLater) {
		std::lock_guard guard(fLock);
		fUnsorted.push_back(&folder);
	}
	std::vector<std::unique_ptr<Task>> tasks;
	tasks.reserve(found.subfolders.size());
	for (auto& [child, entry] : found.subfolders) {
		auto read = std::make_unique<Task>();
		read->folder = child;
		read->entry = std::move(entry);
		tasks.push_back(std::move(read));
	}
	if (found.look != nullptr) {
		constexpr uint32 range = FolderReader::kLookRange;
		for (uint32 first = 0; first < folder.entries.size(); first += range) {
			auto look = std::make_unique<Task>();
			look->look = found.look;
			look->first = first;
			look->last = std::min<uint32>(first + range, folder.entries.size());
			tasks.push_back(std::move(look));
		}
	}
	if (tasks.empty())
		return nullptr;
	std::unique_ptr<Task> next = std::move(tasks.front());
	Push(std::span(tasks).subspan(1));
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

void TreeWalk::Forget(const ListedFolder& folder)
{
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
