#include "TreeWalk.h"

#include <Directory.h>
#include <Entry.h>
#include <OS.h>
#include <Path.h>
#include <SymLink.h>
#include <ThreadUsage.h>

#include "EntryOrder.h"
#include "ExcludeRules.h"
#include "FolderOrder.h"
#include "FolderTotals.h"
#include "Workers.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace {

// A folder with more entries than this has them looked at by several
// threads, this many at a time.
constexpr uint32 kLookRange = 2048;

// The names of a folder are kept in the reading's own buffer from this
// size on, rather than copied.
constexpr size_t kLargeNames = 256 * 1024;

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

// Failures that are the walk's, not the folder's: going on would give a
// listing with holes and no word of them.
bool IsWalkFailure(status_t status)
{
	return status == B_NO_MEMORY || status == B_NO_MORE_FDS || status == -ENFILE;
}

// A link's own text, kept in `arena`; empty when it cannot be read.
std::string_view ReadTarget(const BEntry& entry, RecordArena& arena)
{
	BSymLink link(&entry);
	char buffer[B_PATH_NAME_LENGTH];
	ssize_t length = link.ReadLink(buffer, sizeof(buffer));
	if (length <= 0)
		return {};
	char* text = arena.AllocateArray<char>(static_cast<size_t>(length));
	if (static_cast<size_t>(length) <= sizeof(buffer))
		memcpy(text, buffer, static_cast<size_t>(length));
	else
		link.ReadLink(text, static_cast<size_t>(length));
	return std::string_view(text, static_cast<size_t>(length));
}

// Reads what one look gives into the records; B_OK or why it could not be
// had.
status_t ReadLook(const BEntry& entry, EntryData* data, EntryDetails* details, struct stat& info)
{
	status_t status = entry.GetStat(&info);
	if (status != B_OK)
		return status;
	if (data != nullptr) {
		data->size = info.st_size;
		data->modificationTime = info.st_mtim.tv_sec;
		entry.GetCreationTime(&data->creationTime);
	}
	if (details != nullptr) {
		details->diskBytes = static_cast<int64>(info.st_blocks) * 512;
		details->modificationTime = FileTimeOf(info.st_mtim);
		details->changeTime = FileTimeOf(info.st_ctim);
		int64 birth = 0;
		details->birthTime =
			entry.GetBirthTime(&birth) == B_OK ? FileTimeOfNanoseconds(birth) : kNoFileTime;
		details->device = info.st_dev;
		details->inode = info.st_ino;
		details->mode = info.st_mode;
		details->userID = info.st_uid;
		details->groupID = info.st_gid;
		details->linkCount = static_cast<uint32>(info.st_nlink);
	}
	return B_OK;
}

// Leaves a folder's values to sort by in no thread's room once its reading
// ends, however it ends.
struct SortValuesRoom {
	ListedFolder& folder;
	bool inRoom;
	~SortValuesRoom()
	{
		if (inRoom)
			folder.sortValues = {};
	}
};

} // namespace

// The entries of a large folder, looked at in ranges by several threads.
struct TreeWalk::FolderLook {
	ListedFolder* folder;
	BDirectory directory;
};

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
	fCancel(cancel)
{
}

TreeWalk::~TreeWalk() = default;

bool TreeWalk::ShouldStop() const
{
	return fFailure.load(std::memory_order_relaxed) != B_OK
		|| (fCancel != nullptr && fCancel->IsCanceled());
}

void TreeWalk::Fail(status_t status)
{
	status_t none = B_OK;
	fFailure.compare_exchange_strong(none, status);
}

std::string TreeWalk::CurrentFolder() const
{
	const ListedFolder* folder = fCurrentFolder.load();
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
	fSortValues.resize(static_cast<size_t>(workers));
	fNames.resize(static_cast<size_t>(workers));

	ListedFolder& top = *fTree.arenas.back().Make<ListedFolder>();
	fTree.root = &top;
	if (fSettings.LooksAtEntries() || fSettings.oneFileSystem) {
		struct stat info {};
		fTree.rootHasData = ReadLook(root, &fTree.rootData, &fTree.rootDetails, info) == B_OK;
		fRootDevice = fTree.rootDetails.device;
	}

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
	if (fFailure.load() != B_OK)
		return fFailure.load();
	if (fCancel != nullptr && fCancel->IsCanceled())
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
				Fail(status);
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
	if (ShouldStop())
		return nullptr;
	try {
		return RunTask(worker, task);
	} catch (const std::bad_alloc&) {
		Fail(B_NO_MEMORY);
		return nullptr;
	}
}

std::unique_ptr<TreeWalk::Task> TreeWalk::RunTask(int32 worker, Task& task)
{
	if (task.look != nullptr) {
		LookAtRange(worker, *task.look, task.first, task.last);
		return nullptr;
	}
	ListedFolder& folder = *task.folder;
	std::unique_ptr<Task> next = ReadFolder(worker, folder, task.entry);
	folder.read = true;
	return next;
}

// Reads one folder; returns one of the tasks it found, for the calling
// thread to run next, and leaves the others to the pool.
std::unique_ptr<TreeWalk::Task> TreeWalk::ReadFolder(int32 worker, ListedFolder& folder,
	const BEntry& folderEntry)
{
	fCurrentFolder.store(&folder);
	// Alone and in the listing's order, a folder's records and those of the
	// folders below it follow one another in the arena, from here.
	if (fAlone && !fSettings.Sorts())
		folder.arenaMark = Arena(worker).Mark();
	BDirectory directory(&folderEntry);
	status_t status = directory.InitCheck();
	if (status != B_OK) {
		folder.status = status;
		if (IsWalkFailure(status))
			Fail(status);
		return nullptr;
	}
	if (fSettings.excludeCaches && folder.parent != nullptr && HoldsCacheDirectoryTag(directory)) {
		std::lock_guard guard(fLock);
		fCacheFolders.push_back(&folder);
		// Alone, its parent's entry leaves the listing at once, before a
		// writer that goes along with the walk comes to it.
		if (fAlone)
			LeaveCacheFolders();
		return nullptr;
	}

	int32 count = std::max<int32>(directory.CountEntries(), 0);
	bool look = fSettings.LooksAtEntries();
	// Alone, a folder's entries are all looked at before the next folder:
	// a writer that goes along with the walk may come to them.
	bool lookInRanges = look && static_cast<uint32>(count) > kLookRange && !fAlone;
	bool keepData = fSettings.KeepsData();
	// With totals, folders sort by theirs, known only at the end.
	bool sortsLater = fSettings.Sorts()
		&& ((lookInRanges && SortsByValue(fSettings.sort))
			|| (fSettings.totals && fSettings.sort == SortKey::kSize));
	RecordArena& arena = Arena(worker);
	size_t room = static_cast<size_t>(count);
	folder.entries.Reserve(arena, room);
	if (keepData)
		folder.data.Reserve(arena, room);
	if (fSettings.keepDetails)
		folder.details.Reserve(arena, room);
	if (fSettings.keepTargets)
		folder.targets.Reserve(arena, room);
	// The values to sort by are needed only until the folder is sorted:
	// when that is before this returns, they lie in the thread's own room,
	// used again for the next folder, rather than in the tree.
	SortValuesRoom sortValuesRoom {folder, !sortsLater && KeepsSortValues()};
	if (KeepsSortValues()) {
		if (sortsLater) {
			folder.sortValues.Reserve(arena, room);
		} else {
			std::vector<int64>& values = fSortValues[static_cast<size_t>(worker)];
			values.resize(room);
			folder.sortValues.UseRoom(values.data(), room);
		}
	}
	std::vector<BEntry> subfolders;
	std::vector<uint32> subfolderIndices;
	// Folders below this one are read only when their entries are kept.
	bool descend =
		fSettings.recurse && (fSettings.maxDepth <= 0 || folder.depth + 1 < fSettings.maxDepth);
	bool excludes = fSettings.excludes != nullptr && !fSettings.excludes->IsEmpty();
	std::string path;
	size_t folderPathLength = 0;
	if (excludes) {
		path = fTree.RelativePathOf(folder);
		if (!path.empty())
			path += '/';
		folderPathLength = path.size();
	}

	// The names are packed in the order the entries come, each with its
	// NUL: an entry's name starts where the one before it ended.
	uint32 nameOffset = 0;
	bool lastLeftOut = false;
	BEntry entry;
	char name[B_FILE_NAME_LENGTH];
	status_t readStatus = B_OK;
	for (int32 index = 0; (readStatus = directory.GetNextEntry(&entry, false)) == B_OK; index++) {
		if ((index & 1023) == 1023 && ShouldStop())
			return nullptr;
		entry.GetName(name);
		size_t length = strlen(name);
		uint32 offset = nameOffset;
		nameOffset += static_cast<uint32>(length) + 1;
		uint32 type = entry.NodeType();
		bool isLink = type == S_IFLNK;
		// A link left out still holds its place as its folder's last
		// entry, as the listing always had it; an excluded entry does not.
		lastLeftOut = isLink && !fSettings.includeSymlinks;
		if (lastLeftOut)
			continue;
		bool excluded = false;
		if (excludes) {
			path.resize(folderPathLength);
			path.append(name, length);
			excluded = fSettings.excludes->Excludes(std::string_view(name, length), path);
			if (excluded && !fSettings.keepExcluded)
				continue;
		}

		ListedEntry& record = folder.entries.emplace_back();
		record.nameOffset = offset;
		record.nameLength = static_cast<uint8>(std::min<size_t>(length, 255));
		record.kind = KindOfFileType(type);
		record.excluded = excluded;
		uint32 recordIndex = static_cast<uint32>(folder.entries.size() - 1);
		if (type == 0 && !excluded) {
			// Neither the folder nor a look at the entry told its type: it
			// is listed as of unknown type and never descended, so its
			// folder counts as one whose entries could not all be looked at.
			struct stat info;
			status_t typeStatus = entry.GetStat(&info);
			if (folder.lookStatus == B_OK)
				folder.lookStatus = typeStatus != B_OK ? typeStatus : B_ERROR;
		}
		if (keepData)
			folder.data.emplace_back();
		if (fSettings.keepDetails)
			folder.details.emplace_back();
		if (fSettings.keepTargets)
			folder.targets.emplace_back();
		if (KeepsSortValues())
			folder.sortValues.emplace_back();
		bool isDirectory = record.kind == EntryKind::kDirectory;
		if (look && !excluded && (!lookInRanges || (isDirectory && fSettings.oneFileSystem))) {
			status_t lookStatus = LookAt(worker, entry, folder, recordIndex);
			if (folder.lookStatus == B_OK)
				folder.lookStatus = lookStatus;
		}
		if (!isDirectory || excluded)
			continue;
		if (fSettings.oneFileSystem && IsOnAnotherFileSystem(entry, folder, recordIndex)) {
			record.otherFileSystem = true;
			continue;
		}
		if (!descend)
			continue;
		subfolders.push_back(entry);
		subfolderIndices.push_back(recordIndex);
	}
	folder.endsOnLeftOutLink = lastLeftOut;
	// The directory is read whole when it is opened, so today only the end
	// of its entries ends the loop; any other status would have cut the
	// folder short, and is its status.
	if (readStatus != B_ENTRY_NOT_FOUND && folder.status == B_OK) {
		folder.status = readStatus;
		if (IsWalkFailure(readStatus)) {
			Fail(readStatus);
			return nullptr;
		}
	}
	status = KeepNames(worker, folder, directory);
	if (status != B_OK) {
		Fail(status);
		return nullptr;
	}
	fEntriesSeen.fetch_add(static_cast<int64>(folder.entries.size()));
	fFoldersRead.fetch_add(1);

	std::vector<std::unique_ptr<Task>> tasks;
	AddSubfolders(worker, folder, subfolders, subfolderIndices);
	for (size_t i = 0; i < subfolders.size(); i++) {
		auto read = std::make_unique<Task>();
		read->folder = folder.entries[subfolderIndices[i]].folder;
		read->entry = std::move(subfolders[i]);
		tasks.push_back(std::move(read));
	}
	// Sorted here, by this folder's thread, unless the order needs data
	// that ranges of entries look at later: then once the walk is done.
	if (fSettings.Sorts()) {
		if (sortsLater) {
			std::lock_guard guard(fLock);
			fUnsorted.push_back(&folder);
		} else {
			SortFolder(folder);
		}
	}
	if (lookInRanges) {
		// The ranges look their entries up in the directory after this
		// returns: they share it.
		auto shared = std::make_shared<FolderLook>();
		shared->folder = &folder;
		shared->directory = std::move(directory);
		for (uint32 first = 0; first < folder.entries.size(); first += kLookRange) {
			auto range = std::make_unique<Task>();
			range->look = shared;
			range->first = first;
			range->last = std::min<uint32>(first + kLookRange, folder.entries.size());
			tasks.push_back(std::move(range));
		}
	}
	directory.Unset();
	if (tasks.empty())
		return nullptr;
	std::unique_ptr<Task> next = std::move(tasks.front());
	Push(std::span(tasks).subspan(1));
	return next;
}

// Keeps the names of the folder's entries in the tree. A common folder's
// are copied in at their size: the reading's buffer has room for more, and
// is the C library's to use again for the next folder. A large folder's
// stay in the reading's buffer, which the tree takes over: a copy would
// hold them twice at once (and the buffer grew by doubling, so that at
// most half of it is room to spare).
status_t TreeWalk::KeepNames(int32 worker, ListedFolder& folder, BDirectory& directory)
{
	std::vector<char>& names = fNames[static_cast<size_t>(worker)];
	status_t status = directory.TakeEntryNames(&names);
	if (status != B_OK)
		return status;
	if (names.size() < kLargeNames) {
		folder.names.Assign(Arena(worker), names.data(), names.size());
		return B_OK;
	}
	folder.names.Refer(names.data(), names.size());
	std::lock_guard guard(fLock);
	fTree.largeNames.push_back(std::move(names));
	names = {};
	return B_OK;
}

// Makes the folder records below `folder`, once its entries are final, so
// that a folder found by a thread never points into a record that still
// grows.
void TreeWalk::AddSubfolders(int32 worker, ListedFolder& folder, std::vector<BEntry>& entries,
	std::vector<uint32>& indices)
{
	RecordArena& arena = Arena(worker);
	for (size_t i = 0; i < entries.size(); i++) {
		ListedEntry& record = folder.entries[indices[i]];
		ListedFolder& child = *arena.Make<ListedFolder>();
		child.parent = &folder;
		child.index = indices[i];
		child.depth = folder.depth + 1;
		record.folder = &child;
	}
}

// Reads the entry's data (and details, when kept) into its records.
// Returns what the entry's folder should know of: B_OK, or why the entry
// could not be looked at.
status_t TreeWalk::LookAt(int32 worker, const BEntry& entry, ListedFolder& folder, uint32 index)
{
	ListedEntry& record = folder.entries[index];
	EntryDetails* details = folder.details.empty() ? nullptr : &folder.details[index];
	struct stat info {};
	EntryData* data = folder.data.empty() ? nullptr : &folder.data[index];
	status_t status = ReadLook(entry, data, details, info);
	if (status == B_OK) {
		record.hasData = true;
		if (!folder.sortValues.empty()) {
			folder.sortValues[index] = fSettings.sort == SortKey::kSize
				? static_cast<int64>(info.st_size)
				: SortableNanoseconds(FileTimeOf(
					fSettings.sort == SortKey::kModificationTime ? info.st_mtim : info.st_ctim));
		}
		if (KeepsLinkedFiles() && !S_ISDIR(info.st_mode) && info.st_nlink > 1) {
			// Ranges of one folder may meet such files at once.
			std::lock_guard guard(fLock);
			folder.linked.Append(Arena(worker), {index, info.st_dev, info.st_ino});
		}
		// The look is surer than the directory's word (which may be
		// "unknown"); a link stays a link, as it was left out or kept by
		// it.
		if (details != nullptr && record.kind != EntryKind::kLink)
			record.kind = KindOfFileType(details->mode & S_IFMT);
		if (record.kind == EntryKind::kLink && !folder.targets.empty())
			folder.targets[index] = ReadTarget(entry, Arena(worker));
		return B_OK;
	}
	if (details != nullptr)
		details->lookStatus = status;
	if (IsWalkFailure(status)) {
		Fail(status);
		return B_OK;
	}
	// An entry removed since the folder was read is nobody's fault.
	return status == B_ENTRY_NOT_FOUND ? B_OK : status;
}

// Whether a folder lies on another file system than the root: from its
// details when they are kept, else from a look at it alone.
bool TreeWalk::IsOnAnotherFileSystem(const BEntry& entry, const ListedFolder& folder,
	uint32 index) const
{
	if (!folder.details.empty())
		return folder.entries[index].hasData && folder.details[index].device != fRootDevice;
	struct stat info {};
	return entry.GetStat(&info) == B_OK && info.st_dev != fRootDevice;
}

bool TreeWalk::KeepsSortValues() const
{
	if (fSettings.sort == SortKey::kSize)
		return !fSettings.KeepsData();
	return !fSettings.keepDetails && SortsByValue(fSettings.sort);
}

bool TreeWalk::KeepsLinkedFiles() const
{
	return fSettings.totals && !fSettings.keepDetails;
}

void TreeWalk::LookAtRange(int32 worker, FolderLook& look, uint32 first, uint32 last)
{
	ListedFolder& folder = *look.folder;
	status_t lookStatus = B_OK;
	BEntry entry;
	for (uint32 i = first; i < last; i++) {
		if ((i & 255) == 255 && ShouldStop())
			return;
		if (folder.entries[i].hasData || folder.entries[i].excluded)
			continue;
		entry.SetTo(&look.directory, folder.NameOf(folder.entries[i]), false);
		status_t status = LookAt(worker, entry, folder, i);
		if (lookStatus == B_OK)
			lookStatus = status;
	}
	if (lookStatus != B_OK) {
		std::lock_guard guard(fLock);
		if (folder.lookStatus == B_OK)
			folder.lookStatus = lookStatus;
	}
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
		SortFolder(*folder);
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
	if (!fAlone || folder.arenaMark == nullptr || !Arena(0).ReleaseTo(folder.arenaMark))
		return;
	// Its shell stays, in its parent's records, but shows nothing.
	ListedFolder& forgotten = const_cast<ListedFolder&>(folder);
	forgotten.names = {};
	forgotten.entries = {};
	forgotten.data = {};
	forgotten.details = {};
	forgotten.targets = {};
	forgotten.arenaMark = nullptr;
	fCurrentFolder.store(nullptr);
}

void TreeWalk::SortFolder(ListedFolder& folder)
{
	SortSettings sort;
	sort.key = fSettings.sort;
	sort.reverse = fSettings.reverse;
	sort.dirsFirst = fSettings.dirsFirst;
	::SortFolder(folder, sort, fSettings.totals);
}
