#include "FolderReader.h"

#include <Directory.h>
#include <Entry.h>
#include <SymLink.h>

#include "EntryOrder.h"
#include "ExcludeRules.h"
#include "FolderOrder.h"

#include <algorithm>
#include <cstring>

namespace {

// The names of a folder are kept in the reading's own buffer from this
// size on, rather than copied.
constexpr size_t kLargeNames = 256 * 1024;

// The entries to look at that a thread keeps room for between folders.
constexpr size_t kLookRoomKept = 16 * 1024;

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
		struct timespec birth {};
		details->birthTime = entry.GetBirthTime(&birth) == B_OK ? FileTimeOf(birth) : kNoFileTime;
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

FolderReader::FolderReader(const WalkSettings& settings, ListedTree& tree, WalkStop& stop) :
	fSettings(settings),
	fTree(tree),
	fStop(stop)
{
}

void FolderReader::Start(int32 workers, const BEntry& root)
{
	fSortValues.resize(static_cast<size_t>(workers));
	fNames.resize(static_cast<size_t>(workers));
	fLooks.resize(static_cast<size_t>(workers));
	fRanged.resize(static_cast<size_t>(workers));
	if (fSettings.LooksAtEntries() || fSettings.oneFileSystem) {
		struct stat info {};
		fTree.rootHasData = ReadLook(root, &fTree.rootData, &fTree.rootDetails, info) == B_OK;
		fRootDevice = fTree.rootDetails.device;
	}
}

// About the bytes a folder of `count` entries takes in records, with names
// of an average length, so that its arena's first block holds them all.
size_t FolderReader::RecordBytes(int32 count) const
{
	// A large folder's names stay in the reading's buffer.
	size_t nameBytes = count > static_cast<int32>(kLargeNames / 64) ? 0 : 40;
	size_t entry = sizeof(ListedEntry) + nameBytes;
	if (fSettings.KeepsData())
		entry += sizeof(EntryData);
	if (fSettings.keepDetails)
		entry += sizeof(EntryDetails);
	if (fSettings.keepTargets)
		entry += sizeof(std::string_view);
	if (KeepsSortValues())
		entry += sizeof(int64);
	return static_cast<size_t>(count) * entry + 1024;
}

FolderFound FolderReader::Read(int32 worker, ListedFolder& folder, const BEntry& folderEntry,
	bool alone)
{
	FolderFound found;
	fCurrentFolder.store(&folder);
	// Alone and in the listing's order, a folder's records and those of the
	// folders below it follow one another in the arena, from here.
	if (alone && !fSettings.Sorts())
		folder.arenaMark = Arena(worker).Mark();
	BDirectory directory(&folderEntry);
	status_t status = directory.InitCheck();
	if (status != B_OK) {
		folder.status = status;
		if (IsWalkFailure(status))
			fStop.Fail(status);
		return found;
	}
	if (fSettings.excludeCaches && folder.parent != nullptr && HoldsCacheDirectoryTag(directory)) {
		found.holdsCacheTag = true;
		return found;
	}

	int32 count = std::max<int32>(directory.CountEntries(), 0);
	if (fOwnArenas && !alone && count > 0)
		folder.ownArena = new RecordArena(RecordArena::OnHeap(RecordBytes(count)));
	bool look = fSettings.LooksAtEntries();
	// Alone, a folder's entries are all looked at before the next folder:
	// a writer that goes along with the walk may come to them.
	bool lookInRanges = look && static_cast<uint32>(count) > kLookRange && !alone;
	bool keepData = fSettings.KeepsData();
	// With totals, folders sort by theirs, known only at the end.
	bool sortsLater = fSettings.Sorts()
		&& ((lookInRanges && SortsByValue(fSettings.sort))
			|| (fSettings.totals && fSettings.sort == SortKey::kSize));
	RecordArena& arena = ArenaOf(worker, folder);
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
	// NUL: an entry's name starts where the one before it ended. The looks
	// at the entries wait until all are read, and are then taken in the
	// order of their nodes (see LookInNodeOrder).
	std::vector<NodeLook>& looks = fLooks[static_cast<size_t>(worker)];
	looks.clear();
	// A large folder's entries, all of them, for the ranges to look at.
	std::vector<NodeLook>& ranged = fRanged[static_cast<size_t>(worker)];
	ranged.clear();
	FirstLookFailure failure;
	uint32 nameOffset = 0;
	bool lastLeftOut = false;
	BEntry entry;
	char name[B_FILE_NAME_LENGTH];
	status_t readStatus = B_OK;
	for (int32 index = 0; (readStatus = directory.GetNextEntry(&entry, false)) == B_OK; index++) {
		if ((index & 1023) == 1023 && fStop.ShouldStop())
			return {};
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
			failure.Note(recordIndex, typeStatus != B_OK ? typeStatus : B_ERROR);
		}
		if (keepData)
			folder.data.emplace_back();
		if (fSettings.keepDetails)
			folder.details.emplace_back();
		if (fSettings.keepTargets)
			folder.targets.emplace_back();
		if (KeepsSortValues())
			folder.sortValues.emplace_back();
		// A folder below is read when its entries are kept, and on one file
		// system only, which its look (or a look at it alone) tells.
		bool isDirectory = record.kind == EntryKind::kDirectory;
		int32 subfolder = -1;
		if (isDirectory && !excluded && (descend || fSettings.oneFileSystem)) {
			subfolder = static_cast<int32>(subfolders.size());
			subfolders.push_back(entry);
			subfolderIndices.push_back(recordIndex);
		}
		if (look && !excluded && (!lookInRanges || (isDirectory && fSettings.oneFileSystem)))
			looks.push_back({directory.LastEntryNode(), recordIndex, subfolder});
		if (lookInRanges)
			ranged.push_back({directory.LastEntryNode(), recordIndex, -1});
	}
	folder.endsOnLeftOutLink = lastLeftOut;
	// The directory is read whole when it is opened, so today only the end
	// of its entries ends the loop; any other status would have cut the
	// folder short, and is its status.
	if (readStatus != B_ENTRY_NOT_FOUND && folder.status == B_OK) {
		folder.status = readStatus;
		if (IsWalkFailure(readStatus)) {
			fStop.Fail(readStatus);
			return {};
		}
	}
	status = KeepNames(worker, folder, directory);
	if (status != B_OK) {
		fStop.Fail(status);
		return {};
	}
	if (!LookInNodeOrder(worker, folder, directory, looks, subfolders, failure))
		return {};
	if (folder.lookStatus == B_OK)
		folder.lookStatus = failure.status;
	if (fSettings.oneFileSystem)
		LeaveOtherFileSystems(folder, subfolders, subfolderIndices, descend);
	fEntriesSeen.fetch_add(static_cast<int64>(folder.entries.size()));
	fFoldersRead.fetch_add(1);

	AddSubfolders(worker, folder, found, subfolders, subfolderIndices);
	// Sorted here, by this folder's thread, unless the order needs data
	// that ranges of entries look at later: then once the walk is done.
	// Where each entry came from, when sorted here.
	std::vector<uint32> sortedFrom;
	if (fSettings.Sorts()) {
		if (sortsLater)
			found.sortsLater = true;
		else
			sortedFrom = Sort(folder);
	}
	if (lookInRanges) {
		// The ranges look their entries up in the directory after this
		// returns: they share it.
		found.look = std::make_shared<FolderLook>();
		found.look->folder = &folder;
		found.look->directory = std::move(directory);
		// Each look goes to where its entry went, if sorted; in the order of
		// their nodes, as LookInNodeOrder has it.
		if (!sortedFrom.empty()) {
			std::vector<uint32> placeOf(sortedFrom.size());
			for (uint32 place = 0; place < sortedFrom.size(); place++)
				placeOf[sortedFrom[place]] = place;
			for (NodeLook& entryLook : ranged)
				entryLook.index = placeOf[entryLook.index];
		}
		std::sort(ranged.begin(), ranged.end(),
			[](const NodeLook& a, const NodeLook& b) { return a.node < b.node; });
		found.look->order.reserve(ranged.size());
		for (const NodeLook& entryLook : ranged)
			found.look->order.push_back(entryLook.index);
	}
	// The room a thread keeps for the next folder stays that of a common one.
	for (std::vector<NodeLook>* kept : {&looks, &ranged}) {
		if (kept->capacity() > kLookRoomKept)
			*kept = {};
	}
	directory.Unset();
	return found;
}

// Keeps the names of the folder's entries in the tree. A common folder's
// are copied in at their size: the reading's buffer has room for more, and
// is the C library's to use again for the next folder. A large folder's
// stay in the reading's buffer, which the tree takes over: a copy would
// hold them twice at once (and the buffer grew by doubling, so that at
// most half of it is room to spare).
status_t FolderReader::KeepNames(int32 worker, ListedFolder& folder, BDirectory& directory)
{
	std::vector<char>& names = fNames[static_cast<size_t>(worker)];
	status_t status = directory.TakeEntryNames(&names);
	if (status != B_OK)
		return status;
	if (names.size() < kLargeNames) {
		folder.names.Assign(ArenaOf(worker, folder), names.data(), names.size());
		return B_OK;
	}
	folder.names.Refer(names.data(), names.size());
	if (folder.ownArena != nullptr) {
		folder.ownArena->Adopt(std::move(names));
		names = {};
		return B_OK;
	}
	fTree.space->Count(names.capacity());
	std::lock_guard guard(fLock);
	fTree.largeNames.push_back(std::move(names));
	names = {};
	return B_OK;
}

// Looks at the entries of `looks` in the order of their nodes rather than
// of their names in the directory (which many file systems keep in the
// order of a hash): the nodes of a folder's entries lie mostly side by side
// on the disk, each block of them holding several, so that a tree not in
// the cache has each block read once, in turn, and one in the cache has
// each found where the last look left off. The records stay in the
// directory's order. False when the walk stops.
bool FolderReader::LookInNodeOrder(int32 worker, ListedFolder& folder, const BDirectory& directory,
	std::vector<NodeLook>& looks, std::vector<BEntry>& subfolders, FirstLookFailure& failure)
{
	std::sort(looks.begin(), looks.end(),
		[](const NodeLook& a, const NodeLook& b) { return a.node < b.node; });
	BEntry entry;
	for (size_t i = 0; i < looks.size(); i++) {
		if ((i & 1023) == 1023 && fStop.ShouldStop())
			return false;
		const NodeLook& look = looks[i];
		entry.SetTo(&directory, folder.NameOf(folder.entries[look.index]), false);
		failure.Note(look.index, LookAt(worker, entry, folder, look.index, false));
		// The folder's entry keeps what the look saw of it.
		if (look.subfolder >= 0)
			subfolders[static_cast<size_t>(look.subfolder)] = entry;
	}
	return true;
}

// Leaves out of `entries` (and `indices`) the folders on another file
// system than the root, marking their records; all of them when the walk
// does not descend.
void FolderReader::LeaveOtherFileSystems(ListedFolder& folder, std::vector<BEntry>& entries,
	std::vector<uint32>& indices, bool descend) const
{
	size_t kept = 0;
	for (size_t i = 0; i < entries.size(); i++) {
		if (IsOnAnotherFileSystem(entries[i], folder, indices[i])) {
			folder.entries[indices[i]].otherFileSystem = true;
			continue;
		}
		if (!descend)
			continue;
		if (kept != i) {
			entries[kept] = std::move(entries[i]);
			indices[kept] = indices[i];
		}
		kept++;
	}
	entries.resize(kept);
	indices.resize(kept);
}

// Makes the folder records below `folder`, once its entries are final, so
// that a folder found by a thread never points into a record that still
// grows.
void FolderReader::AddSubfolders(int32 worker, ListedFolder& folder, FolderFound& found,
	std::vector<BEntry>& entries, std::vector<uint32>& indices)
{
	RecordArena& arena = ArenaOf(worker, folder);
	found.subfolders.reserve(entries.size());
	for (size_t i = 0; i < entries.size(); i++) {
		ListedEntry& record = folder.entries[indices[i]];
		ListedFolder& child = *arena.Make<ListedFolder>();
		child.parent = &folder;
		child.index = indices[i];
		child.depth = folder.depth + 1;
		record.folder = &child;
		found.subfolders.emplace_back(&child, std::move(entries[i]));
	}
}

// Reads the entry's data (and details, when kept) into its records.
// Returns what the entry's folder should know of: B_OK, or why the entry
// could not be looked at.
status_t FolderReader::LookAt(int32 worker, const BEntry& entry, ListedFolder& folder, uint32 index,
	bool inRange)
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
			folder.linked.Append(ArenaOf(worker, folder), {index, info.st_dev, info.st_ino});
		}
		// The look is surer than the directory's word (which may be
		// "unknown"); a link stays a link, as it was left out or kept by
		// it.
		if (details != nullptr && record.kind != EntryKind::kLink)
			record.kind = KindOfFileType(details->mode & S_IFMT);
		if (record.kind == EntryKind::kLink && !folder.targets.empty()) {
			// The ranges of a folder with an arena of its own share it.
			std::unique_lock guard(fLock, std::defer_lock);
			if (inRange && folder.ownArena != nullptr)
				guard.lock();
			folder.targets[index] = ReadTarget(entry, ArenaOf(worker, folder));
		}
		return B_OK;
	}
	if (details != nullptr)
		details->lookStatus = status;
	if (IsWalkFailure(status)) {
		fStop.Fail(status);
		return B_OK;
	}
	// An entry removed since the folder was read is nobody's fault.
	return status == B_ENTRY_NOT_FOUND ? B_OK : status;
}

// Whether a folder lies on another file system than the root: from its
// details when they are kept, else from a look at it alone.
bool FolderReader::IsOnAnotherFileSystem(const BEntry& entry, const ListedFolder& folder,
	uint32 index) const
{
	if (!folder.details.empty())
		return folder.entries[index].hasData && folder.details[index].device != fRootDevice;
	struct stat info {};
	return entry.GetStat(&info) == B_OK && info.st_dev != fRootDevice;
}

bool FolderReader::KeepsSortValues() const
{
	if (fSettings.sort == SortKey::kSize)
		return !fSettings.KeepsData();
	return !fSettings.keepDetails && SortsByValue(fSettings.sort);
}

bool FolderReader::KeepsLinkedFiles() const
{
	return fSettings.totals && !fSettings.keepDetails;
}

void FolderReader::LookAtRange(int32 worker, FolderLook& look, uint32 first, uint32 last)
{
	ListedFolder& folder = *look.folder;
	FirstLookFailure failure;
	BEntry entry;
	for (uint32 i = first; i < last; i++) {
		if ((i & 255) == 255 && fStop.ShouldStop())
			return;
		uint32 index = look.order[i];
		if (folder.entries[index].hasData || folder.entries[index].excluded)
			continue;
		entry.SetTo(&look.directory, folder.NameOf(folder.entries[index]), false);
		failure.Note(index, LookAt(worker, entry, folder, index, true));
	}
	if (failure.status != B_OK) {
		std::lock_guard guard(fLock);
		if (folder.lookStatus == B_OK)
			folder.lookStatus = failure.status;
	}
}

std::vector<uint32> FolderReader::Sort(ListedFolder& folder) const
{
	SortSettings sort;
	sort.key = fSettings.sort;
	sort.reverse = fSettings.reverse;
	sort.dirsFirst = fSettings.dirsFirst;
	return ::SortFolder(folder, sort, fSettings.totals);
}
