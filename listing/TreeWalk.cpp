#include "TreeWalk.h"

#include <Directory.h>
#include <Path.h>
#include <SymLink.h>

#include "EntryOrder.h"
#include "ExcludeRules.h"
#include "Workers.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <numeric>
#include <type_traits>
#include <sys/stat.h>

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

EntryKind KindOfType(uint32 type)
{
	switch (type) {
		case S_IFREG:
			return EntryKind::kFile;
		case S_IFDIR:
			return EntryKind::kDirectory;
		case S_IFLNK:
			return EntryKind::kLink;
		case S_IFIFO:
			return EntryKind::kFifo;
		case S_IFSOCK:
			return EntryKind::kSocket;
		case S_IFCHR:
			return EntryKind::kCharDevice;
		case S_IFBLK:
			return EntryKind::kBlockDevice;
		default:
			return EntryKind::kUnknown;
	}
}

int64 Nanoseconds(const timespec& time)
{
	return static_cast<int64>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

void ReadTarget(const BEntry& entry, std::string& target)
{
	BSymLink link(&entry);
	char buffer[B_PATH_NAME_LENGTH];
	ssize_t length = link.ReadLink(buffer, sizeof(buffer));
	if (length < 0)
		return;
	if (static_cast<size_t>(length) <= sizeof(buffer)) {
		target.assign(buffer, static_cast<size_t>(length));
		return;
	}
	target.resize(static_cast<size_t>(length));
	link.ReadLink(target.data(), target.size());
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
		details->modificationTimeNs = Nanoseconds(info.st_mtim);
		details->changeTimeNs = Nanoseconds(info.st_ctim);
		int64 birth = 0;
		details->birthTimeNs = entry.GetBirthTime(&birth) == B_OK ? birth : kNoTime;
		details->device = info.st_dev;
		details->inode = info.st_ino;
		details->mode = info.st_mode;
		details->userID = info.st_uid;
		details->groupID = info.st_gid;
		details->linkCount = static_cast<uint32>(info.st_nlink);
	}
	return B_OK;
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

	status_t status = RunOnWorkers(
		workers, true, [this](int32 worker) { Work(worker); }, [&] { WaitForTheEnd(tick); });
	if (status != B_OK)
		return status;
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
	if (fSettings.excludeCaches && folder.parent != nullptr && HoldsCacheDirectoryTag(directory)) {
		std::lock_guard guard(fLock);
		fCacheFolders.push_back(&folder);
		return nullptr;
	}

	int32 count = std::max<int32>(directory.CountEntries(), 0);
	bool look = fSettings.LooksAtEntries();
	bool lookInRanges = look && static_cast<uint32>(count) > kLookRange;
	bool keepData = fSettings.KeepsData();
	folder.entries.reserve(static_cast<size_t>(count));
	if (keepData)
		folder.data.reserve(static_cast<size_t>(count));
	if (fSettings.keepDetails)
		folder.details.reserve(static_cast<size_t>(count));
	if (fSettings.keepTargets)
		folder.targets.reserve(static_cast<size_t>(count));
	if (KeepsSortValues())
		folder.sortValues.reserve(static_cast<size_t>(count));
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
	for (int32 index = 0; directory.GetNextEntry(&entry, false) == B_OK; index++) {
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
		record.kind = KindOfType(type);
		record.excluded = excluded;
		uint32 recordIndex = static_cast<uint32>(folder.entries.size() - 1);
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
			status_t lookStatus = LookAt(entry, folder, recordIndex);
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
	if (!folder.entries.empty() && !lastLeftOut)
		folder.entries.back().isLast = true;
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
		bool needsData = fSettings.sort == SortKey::kSize
			|| fSettings.sort == SortKey::kModificationTime
			|| fSettings.sort == SortKey::kChangeTime;
		// With totals, folders sort by theirs, known only at the end.
		bool needsTotals = fSettings.totals && fSettings.sort == SortKey::kSize;
		if ((lookInRanges && needsData) || needsTotals) {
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

// Reads the entry's data (and details, when kept) into its records.
// Returns what the entry's folder should know of: B_OK, or why the entry
// could not be looked at.
status_t TreeWalk::LookAt(const BEntry& entry, ListedFolder& folder, uint32 index)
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
				: Nanoseconds(
					fSettings.sort == SortKey::kModificationTime ? info.st_mtim : info.st_ctim);
		}
		if (KeepsLinkedFiles() && !S_ISDIR(info.st_mode) && info.st_nlink > 1) {
			// Ranges of one folder may meet such files at once.
			std::lock_guard guard(fLock);
			folder.linked.push_back({index, info.st_dev, info.st_ino});
		}
		// The look is surer than the directory's word (which may be
		// "unknown"); a link stays a link, as it was left out or kept by
		// it.
		if (details != nullptr && record.kind != EntryKind::kLink)
			record.kind = KindOfType(details->mode & S_IFMT);
		if (record.kind == EntryKind::kLink && !folder.targets.empty())
			ReadTarget(entry, folder.targets[index]);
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
	return !fSettings.keepDetails
		&& (fSettings.sort == SortKey::kModificationTime || fSettings.sort == SortKey::kChangeTime);
}

bool TreeWalk::KeepsLinkedFiles() const
{
	return fSettings.totals && !fSettings.keepDetails;
}

void TreeWalk::LookAtRange(FolderLook& look, uint32 first, uint32 last)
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

namespace {

// What sorting a folder keeps of each entry, small so that a large folder
// sorts within the cache: the first bytes of its name (16 by name) as numbers
// (names hold no NUL, so a shorter name padded with zeros sorts first, as
// byte order has it), its index, whose top bit tells a folder, and, by a
// key other than the name, the value it orders by.
struct NameItem {
	uint64 high;
	uint64 low;
	uint32 indexAndKind;

	int64 Value() const { return 0; }
};

// By a value, 16 bytes: the name's first 4 bytes only.
struct ValueItem {
	int64 value;
	uint32 high;
	uint32 indexAndKind;

	int64 Value() const { return value; }
};

constexpr uint32 kFolderBit = 0x80000000u;

template <typename Item>
SortFields FieldsOf(const ListedFolder& folder, const Item& item, SortKey key, bool withName)
{
	SortFields fields;
	if (withName) {
		const ListedEntry& entry = folder.entries[item.indexAndKind & ~kFolderBit];
		fields.name = std::string_view(folder.NameOf(entry), entry.nameLength);
	}
	fields.isDirectory = (item.indexAndKind & kFolderBit) != 0;
	fields.size = key == SortKey::kSize ? item.Value() : 0;
	fields.modificationTimeNs = key == SortKey::kModificationTime ? item.Value() : 0;
	fields.changeTimeNs = key == SortKey::kChangeTime ? item.Value() : 0;
	return fields;
}

// The value an entry orders by; with totals, a folder's size is its total.
int64 ValueOf(const ListedFolder& folder, size_t index, SortKey key, bool totals)
{
	const ListedEntry& entry = folder.entries[index];
	if (key == SortKey::kSize && totals && entry.folder != nullptr)
		return entry.folder->totalSize;
	if (!entry.hasData)
		return 0;
	if (!folder.sortValues.empty())
		return folder.sortValues[index];
	if (key == SortKey::kSize)
		return folder.data.empty() ? 0 : folder.data[index].size;
	if (folder.details.empty())
		return 0;
	return key == SortKey::kModificationTime ? folder.details[index].modificationTimeNs
											 : folder.details[index].changeTimeNs;
}

// The old index of each entry in the order asked for, first to last.
template <typename Item>
std::vector<uint32> SortedOrderOf(ListedFolder& folder, const SortSettings& sort, bool totals)
{
	size_t count = folder.entries.size();
	std::vector<Item> items(count);
	for (size_t i = 0; i < count; i++) {
		const ListedEntry& entry = folder.entries[i];
		Item& item = items[i];
		item.indexAndKind = static_cast<uint32>(i);
		if (entry.kind == EntryKind::kDirectory)
			item.indexAndKind |= kFolderBit;
		unsigned char prefix[16] = {};
		memcpy(prefix, folder.NameOf(entry), std::min<size_t>(entry.nameLength, sizeof(prefix)));
		item.high = 0;
		for (size_t at = 0; at < sizeof(item.high); at++)
			item.high = item.high << 8 | prefix[at];
		if constexpr (std::is_same_v<Item, NameItem>) {
			item.low = 0;
			for (int at = 8; at < 16; at++)
				item.low = item.low << 8 | prefix[at];
		} else {
			item.value = ValueOf(folder, i, sort.key, totals);
		}
	}
	// The key and folders first decide without the names when they can
	// (SortsBefore either way round); then the names' first bytes, then
	// the whole names.
	// The values were kept for this sort alone, and now lie in the items.
	std::vector<int64>().swap(folder.sortValues);

	// Entries that tie keep the folder's order: the old index decides last,
	// which makes the order total, so that a plain sort, which needs no
	// buffer of its own, gives what a stable one would.
	auto byIndex = [](const Item& a, const Item& b) {
		return (a.indexAndKind & ~kFolderBit) < (b.indexAndKind & ~kFolderBit);
	};
	std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
		if (sort.key != SortKey::kName || sort.dirsFirst) {
			SortFields fieldsA = FieldsOf(folder, a, sort.key, false);
			SortFields fieldsB = FieldsOf(folder, b, sort.key, false);
			if (SortsBefore(sort, fieldsA, fieldsB))
				return true;
			if (SortsBefore(sort, fieldsB, fieldsA))
				return false;
		}
		if (sort.key == SortKey::kNone)
			return byIndex(a, b);
		if (sort.key != SortKey::kVersion) {
			if (a.high != b.high)
				return sort.reverse ? a.high > b.high : a.high < b.high;
			if constexpr (std::is_same_v<Item, NameItem>) {
				if (a.low != b.low)
					return sort.reverse ? a.low > b.low : a.low < b.low;
			}
		}
		SortFields fieldsA = FieldsOf(folder, a, sort.key, true);
		SortFields fieldsB = FieldsOf(folder, b, sort.key, true);
		if (SortsBefore(sort, fieldsA, fieldsB))
			return true;
		if (SortsBefore(sort, fieldsB, fieldsA))
			return false;
		return byIndex(a, b);
	});
	std::vector<uint32> order(count);
	for (size_t i = 0; i < count; i++)
		order[i] = items[i].indexAndKind & ~kFolderBit;
	return order;
}

// Puts `items` in the order `order` gives (the old index of each new
// place) without a second array: each cycle of the permutation is
// followed once.
template <typename Item>
void Permute(std::vector<Item>& items, const std::vector<uint32>& order)
{
	if (items.empty())
		return;
	std::vector<bool> placed(items.size());
	for (size_t start = 0; start < items.size(); start++) {
		if (placed[start])
			continue;
		Item held = std::move(items[start]);
		size_t at = start;
		for (;;) {
			placed[at] = true;
			size_t from = order[at];
			if (from == start) {
				items[at] = std::move(held);
				break;
			}
			items[at] = std::move(items[from]);
			at = from;
		}
	}
}

} // namespace

// Puts the folder's entries in the order asked for, their data and details
// along, and tells the folders below where their entries went. The corner
// goes to the last entry listed.
void TreeWalk::SortFolder(ListedFolder& folder)
{
	size_t count = folder.entries.size();
	if (count == 0)
		return;
	SortSettings sort;
	sort.key = fSettings.sort;
	sort.reverse = fSettings.reverse;
	sort.dirsFirst = fSettings.dirsFirst;
	bool byValue = sort.key == SortKey::kSize || sort.key == SortKey::kModificationTime
		|| sort.key == SortKey::kChangeTime;
	std::vector<uint32> order = byValue ? SortedOrderOf<ValueItem>(folder, sort, fSettings.totals)
										: SortedOrderOf<NameItem>(folder, sort, fSettings.totals);
	Permute(folder.entries, order);
	Permute(folder.data, order);
	Permute(folder.details, order);
	Permute(folder.targets, order);
	if (!folder.linked.empty()) {
		std::vector<uint32> placeOf(count);
		for (size_t i = 0; i < count; i++)
			placeOf[order[i]] = static_cast<uint32>(i);
		for (ListedFolder::LinkedFile& file : folder.linked)
			file.index = placeOf[file.index];
	}
	for (size_t i = 0; i < count; i++) {
		ListedEntry& entry = folder.entries[i];
		entry.isLast = false;
		if (entry.folder != nullptr)
			entry.folder->index = static_cast<uint32>(i);
	}
	PlaceCorner(folder);
}

// The corner of the folder's tree goes to its last entry that is listed.
void TreeWalk::PlaceCorner(ListedFolder& folder)
{
	for (auto it = folder.entries.rbegin(); it != folder.entries.rend(); ++it) {
		if (!it->excluded) {
			it->isLast = true;
			return;
		}
	}
}

// What is left once every folder is read: the folders that hold a cache
// tag leave their parents' listings, the folders whose order waited for
// their data are sorted, and the totals are worked out.
void TreeWalk::Finish()
{
	for (ListedFolder* folder : fCacheFolders) {
		ListedFolder& parent = *folder->parent;
		ListedEntry& entry = parent.entries[folder->index];
		entry.excluded = true;
		if (entry.isLast) {
			entry.isLast = false;
			PlaceCorner(parent);
		}
	}
	// The totals do not depend on the order; sizes to sort by may depend on
	// the totals.
	if (fSettings.totals)
		AddUpTotals();
	for (ListedFolder* folder : fUnsorted)
		SortFolder(*folder);
}

namespace {

// A file with more than one link, met below a folder: counted once in the
// folder's total, however many of its links lie below.
struct LinkedFile {
	uint64 device;
	uint64 inode;
	int64 size;
	int64 disk;

	bool operator<(const LinkedFile& other) const
	{
		return device != other.device ? device < other.device : inode < other.inode;
	}
	bool operator==(const LinkedFile& other) const
	{
		return device == other.device && inode == other.inode;
	}
};

// What a folder's total is made of, as far as the walk up has come.
struct Sum {
	int64 size = 0;
	int64 disk = 0;
	// Sorted, each file once.
	std::vector<LinkedFile> linked;
};

// Each file once, in order.
void SortOut(std::vector<LinkedFile>& files)
{
	std::sort(files.begin(), files.end());
	files.erase(std::unique(files.begin(), files.end()), files.end());
}

} // namespace

// Works out every folder's totals, from the bottom up without recursion:
// its own size and disk use and those of every entry listed below it, each
// file with several links once.
void TreeWalk::AddUpTotals()
{
	struct Frame {
		ListedFolder* folder;
		size_t next = 0;
		Sum sum;
	};
	std::vector<Frame> stack;
	Frame top {fTree.root, 0, {}};
	if (fTree.rootHasData) {
		top.sum.size = fTree.rootData.size;
		top.sum.disk = fTree.rootDetails.diskBytes;
	}
	stack.push_back(std::move(top));
	while (!stack.empty()) {
		Frame& frame = stack.back();
		ListedFolder& folder = *frame.folder;
		if (frame.next >= folder.entries.size()) {
			SortOut(frame.sum.linked);
			folder.totalSize = frame.sum.size;
			folder.totalDisk = frame.sum.disk;
			for (const LinkedFile& file : frame.sum.linked) {
				folder.totalSize += file.size;
				folder.totalDisk += file.disk;
			}
			Sum done = std::move(frame.sum);
			stack.pop_back();
			if (stack.empty())
				break;
			Sum& parent = stack.back().sum;
			parent.size += done.size;
			parent.disk += done.disk;
			parent.linked.insert(parent.linked.end(), done.linked.begin(), done.linked.end());
			continue;
		}
		size_t index = frame.next++;
		if (index == 0) {
			std::sort(folder.linked.begin(), folder.linked.end(),
				[](const ListedFolder::LinkedFile& a, const ListedFolder::LinkedFile& b) {
					return a.index < b.index;
				});
		}
		const ListedEntry& entry = folder.entries[index];
		if (entry.excluded)
			continue;
		int64 size = entry.hasData ? folder.data[index].size : 0;
		int64 disk = entry.hasData && !folder.details.empty() ? folder.details[index].diskBytes : 0;
		if (entry.folder != nullptr) {
			Frame below {entry.folder, 0, {}};
			below.sum.size = size;
			below.sum.disk = disk;
			stack.push_back(std::move(below));
			continue;
		}
		if (!entry.hasData)
			continue;
		if (!folder.details.empty() && entry.kind != EntryKind::kDirectory
			&& folder.details[index].linkCount > 1) {
			const EntryDetails& details = folder.details[index];
			frame.sum.linked.push_back({details.device, details.inode, size, disk});
			continue;
		}
		if (!folder.linked.empty()) {
			auto file = std::lower_bound(folder.linked.begin(), folder.linked.end(), index,
				[](const ListedFolder::LinkedFile& file, size_t at) { return file.index < at; });
			if (file != folder.linked.end() && file->index == index) {
				frame.sum.linked.push_back({file->device, file->inode, size, disk});
				continue;
			}
		}
		frame.sum.size += size;
		frame.sum.disk += disk;
	}
}
