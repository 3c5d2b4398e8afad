#include "TreeWalk.h"

#include <Directory.h>
#include <Path.h>

#include "Workers.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace {

// A folder with more entries than this has them looked at by several
// threads, this many at a time.
constexpr uint32 kLookRange = 2048;

constexpr auto kTickInterval = std::chrono::milliseconds(100);

// Failures that are the walk's, not the folder's: going on would give a
// listing with holes and no word of them.
bool IsWalkFailure(status_t status)
{
	return status == B_NO_MEMORY || status == B_NO_MORE_FDS || status == -ENFILE;
}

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

status_t TreeWalk::Run(const BEntry& root, int32 threads, const std::function<void()>& tick)
{
	BPath path;
	if (root.GetPath(&path) == B_OK && path.Path() != nullptr)
		fTree.rootPath = path.Path();
	int32 workers = std::max<int32>(threads, 1);
	fTree.arenas.resize(static_cast<size_t>(workers) + 1);

	ListedFolder& top = fTree.arenas.back().emplace_back();
	fTree.root = &top;

	auto task = std::make_unique<Task>();
	task->folder = &top;
	task->entry = root;
	fStack.push_back(std::move(task));
	fOutstanding = 1;

	status_t status = RunOnWorkers(
		workers, true, [this](int32 worker) { Work(worker); }, [&] { WaitForTheEnd(tick); });
	if (status != B_OK)
		return status;
	if (fFailure.load() != B_OK)
		return fFailure.load();
	if (fCancel != nullptr && fCancel->IsCanceled())
		return B_CANCELED;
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
		while (task != nullptr) {
			std::unique_ptr<Task> next;
			if (!ShouldStop()) {
				try {
					next = RunTask(worker, *task);
				} catch (const std::bad_alloc&) {
					Fail(B_NO_MEMORY);
				}
			}
			task = std::move(next);
		}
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

std::unique_ptr<TreeWalk::Task> TreeWalk::RunTask(int32 worker, Task& task)
{
	if (task.look != nullptr) {
		LookAtRange(*task.look, task.first, task.last);
		return nullptr;
	}
	return ReadFolder(worker, *task.folder, task.entry);
}

// Reads one folder; returns one of the tasks it found, for the calling
// thread to run next, and leaves the others to the pool.
std::unique_ptr<TreeWalk::Task> TreeWalk::ReadFolder(int32 worker, ListedFolder& folder,
	const BEntry& folderEntry)
{
	fCurrentFolder.store(&folder);
	BDirectory directory(&folderEntry);
	status_t status = directory.InitCheck();
	if (status != B_OK) {
		folder.status = status;
		if (IsWalkFailure(status))
			Fail(status);
		return nullptr;
	}

	int32 count = std::max<int32>(directory.CountEntries(), 0);
	bool look = fSettings.LooksAtEntries();
	bool lookInRanges = look && static_cast<uint32>(count) > kLookRange;
	folder.entries.reserve(static_cast<size_t>(count));
	if (look)
		folder.data.reserve(static_cast<size_t>(count));
	if (fSettings.keepDetails)
		folder.details.reserve(static_cast<size_t>(count));
	std::vector<BEntry> subfolders;
	std::vector<uint32> subfolderIndices;

	// The names are packed in the order the entries come, each with its
	// NUL: an entry's name starts where the one before it ended.
	uint32 nameOffset = 0;
	BEntry entry;
	char name[B_FILE_NAME_LENGTH];
	for (int32 index = 0; directory.GetNextEntry(&entry, false) == B_OK; index++) {
		if ((index & 1023) == 1023 && ShouldStop())
			return nullptr;
		entry.GetName(name);
		size_t length = strlen(name);
		uint32 offset = nameOffset;
		nameOffset += static_cast<uint32>(length) + 1;
		bool isLink = entry.IsSymLink();
		if (isLink && !fSettings.includeSymlinks)
			continue;
		bool isDirectory = !isLink && entry.IsDirectory();

		ListedEntry& record = folder.entries.emplace_back();
		record.nameOffset = offset;
		record.nameLength = static_cast<uint8>(std::min<size_t>(length, 255));
		record.kind = isLink ? EntryKind::kLink
			: isDirectory    ? EntryKind::kDirectory
							 : EntryKind::kFile;
		record.isLast = index == count - 1;
		uint32 recordIndex = static_cast<uint32>(folder.entries.size() - 1);
		if (look)
			folder.data.emplace_back();
		if (fSettings.keepDetails)
			folder.details.emplace_back();
		if (look && !lookInRanges) {
			status_t lookStatus = LookAt(entry, folder, recordIndex);
			if (folder.lookStatus == B_OK)
				folder.lookStatus = lookStatus;
		}
		if (isDirectory && fSettings.recurse) {
			subfolders.push_back(entry);
			subfolderIndices.push_back(recordIndex);
		}
	}
	status = directory.TakeEntryNames(&folder.names);
	if (status != B_OK) {
		Fail(status);
		return nullptr;
	}
	// The reading starts with room for a common folder; a small folder
	// keeps only what it holds. A large one grew by doubling and keeps its
	// buffer rather than pay for a copy.
	if (folder.names.capacity() > 2 * folder.names.size())
		folder.names.shrink_to_fit();
	fEntriesSeen.fetch_add(static_cast<int64>(folder.entries.size()));
	fFoldersRead.fetch_add(1);

	std::vector<std::unique_ptr<Task>> tasks;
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
	AddSubfolders(worker, folder, subfolders, subfolderIndices);
	for (size_t i = 0; i < subfolders.size(); i++) {
		auto read = std::make_unique<Task>();
		read->folder = folder.entries[subfolderIndices[i]].folder;
		read->entry = std::move(subfolders[i]);
		tasks.push_back(std::move(read));
	}
	if (tasks.empty())
		return nullptr;
	std::unique_ptr<Task> next = std::move(tasks.front());
	Push(std::span(tasks).subspan(1));
	return next;
}

// Makes the folder records below `folder`, once its entries are final, so
// that a folder found by a thread never points into a record that still
// grows.
void TreeWalk::AddSubfolders(int32 worker, ListedFolder& folder, std::vector<BEntry>& entries,
	std::vector<uint32>& indices)
{
	std::deque<ListedFolder>& arena = fTree.arenas[static_cast<size_t>(worker)];
	for (size_t i = 0; i < entries.size(); i++) {
		ListedEntry& record = folder.entries[indices[i]];
		ListedFolder& child = arena.emplace_back();
		child.parent = &folder;
		child.index = indices[i];
		child.depth = folder.depth + 1;
		record.folder = &child;
	}
}

// Reads the entry's data into its record. Returns what the entry's folder
// should know of: B_OK, or why the entry could not be looked at.
status_t TreeWalk::LookAt(const BEntry& entry, ListedFolder& folder, uint32 index)
{
	ListedEntry& record = folder.entries[index];
	EntryData& data = folder.data[index];
	off_t size = 0;
	status_t status = entry.GetSize(&size);
	if (status == B_OK) {
		entry.GetCreationTime(&data.creationTime);
		entry.GetModificationTime(&data.modificationTime);
		data.size = size;
		record.hasData = true;
		return B_OK;
	}
	if (IsWalkFailure(status)) {
		Fail(status);
		return B_OK;
	}
	// An entry removed since the folder was read is nobody's fault.
	return status == B_ENTRY_NOT_FOUND ? B_OK : status;
}

void TreeWalk::LookAtRange(FolderLook& look, uint32 first, uint32 last)
{
	ListedFolder& folder = *look.folder;
	status_t lookStatus = B_OK;
	BEntry entry;
	for (uint32 i = first; i < last; i++) {
		if ((i & 255) == 255 && ShouldStop())
			return;
		entry.SetTo(&look.directory, folder.NameOf(folder.entries[i]), false);
		status_t status = LookAt(entry, folder, i);
		if (lookStatus == B_OK)
			lookStatus = status;
	}
	if (lookStatus != B_OK) {
		std::lock_guard guard(fLock);
		if (folder.lookStatus == B_OK)
			folder.lookStatus = lookStatus;
	}
}
