// A folder listed now: the listing's own walk reads it, and its records
// become the snapshot directly, without a text in between.

#include <Entry.h>
#include <Path.h>

#include <vector>

#include "SnapshotInput.h"
#include "TreeWalk.h"

namespace {

// The walk of a folder for a snapshot: links listed, not followed, and the
// whole look of each entry: times to the nanosecond, and the identity that
// tells a moved entry; read with the scope of `like`, the other side, when
// that is a listing.
WalkSettings SnapshotWalkSettings(const SnapshotCoverage* like)
{
	WalkSettings settings;
	settings.includeSymlinks = true;
	settings.lookAtEntries = true;
	settings.keepDetails = true;
	settings.keepTargets = true;
	if (like != nullptr) {
		settings.excludeCaches = like->excludeCaches;
		settings.oneFileSystem = like->oneFileSystem;
	}
	return settings;
}

status_t Failed(status_t status, std::string* problem)
{
	*problem = status_text(status);
	return status;
}

} // namespace

status_t ReadFolderSnapshot(const std::string& path, int32 threads, const SnapshotCoverage* like,
	Snapshot* snapshot, std::string* problem)
{
	BEntry root;
	status_t status = root.SetTo(path.c_str(), true);
	if (status != B_OK)
		return Failed(status, problem);
	TreeWalk walk(SnapshotWalkSettings(like), nullptr);
	status = walk.Run(root, threads, nullptr);
	if (status != B_OK)
		return Failed(status, problem);
	const ListedTree& tree = walk.Tree();
	if (tree.root != nullptr && tree.root->status != B_OK)
		return Failed(tree.root->status, problem);

	snapshot->sizePrecision = SizePrecision::kBytes;
	snapshot->timePrecision = TimePrecision::kNanoseconds;
	snapshot->hasIdentity = true;
	// The walk's order, each entry added to its folder's: no path is made,
	// however deep the tree.
	struct Level {
		const ListedFolder* folder;
		size_t next;
		uint32 place; // the folder's own entry in the snapshot
	};
	std::vector<Level> stack;
	if (tree.root != nullptr)
		stack.push_back({tree.root, 0, Snapshot::kNoFolder});
	while (!stack.empty()) {
		Level& level = stack.back();
		const ListedFolder& folder = *level.folder;
		if (level.next >= folder.entries.size()) {
			stack.pop_back();
			continue;
		}
		const ListedEntry& listed = folder.entries[level.next++];
		// Kept by the walk only for the forms that show them marked.
		if (listed.excluded)
			continue;
		SnapshotEntry& entry = snapshot->AddChild(level.place,
			std::string_view(folder.NameOf(listed), listed.nameLength));
		entry.type = listed.kind;
		const EntryData* data = folder.DataOf(listed);
		const EntryDetails* details = folder.DetailsOf(listed);
		if (data != nullptr && details != nullptr && details->lookStatus == B_OK) {
			entry.size = data->size;
			entry.modificationTime = details->modificationTime.seconds;
			entry.modificationNanoseconds = details->modificationTime.nanoseconds;
			entry.device = details->device;
			entry.inode = details->inode;
			entry.birthTime = details->birthTime == kNoFileTime
				? kNoTime
				: SortableNanoseconds(details->birthTime);
			entry.flags |=
				SnapshotEntry::kHasSize | SnapshotEntry::kHasTime | SnapshotEntry::kHasIdentity;
		}
		if (entry.type == EntryKind::kLink && !folder.targets.empty()) {
			std::string_view target = folder.targets[folder.IndexOf(listed)];
			SnapshotEntry& link = snapshot->entries.back();
			link.targetOffset = snapshot->Store(target);
			link.targetLength = static_cast<uint32>(target.size());
			link.flags |= SnapshotEntry::kHasTarget;
		}
		if (listed.folder == nullptr)
			continue;
		if (listed.folder->status != B_OK) {
			entry.flags |= SnapshotEntry::kUnreadable;
			continue;
		}
		stack.push_back({listed.folder, 0, static_cast<uint32>(snapshot->entries.size() - 1)});
	}
	return B_OK;
}
