// A folder listed now: the listing's own walk reads it, and the entries go
// to the side as the walk goes, written as a form is written along with it
// (RecordStream), in a form of their own that holds the members a snapshot
// keeps, then read back from those bytes: the walk gives each folder's
// records back once they are written, so that a tree of any size takes about
// the same memory.

#include <Entry.h>
#include <Path.h>

#include <cstring>
#include <new>
#include <vector>

#include "FolderPath.h"
#include "ListingForm.h"
#include "ListingSink.h"
#include "PieceText.h"
#include "RecordStream.h"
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

// Each entry as its members, then its path and its target: the bytes the
// form below writes and the sink reads back, in one process.
struct PackedEntry {
	SnapshotEntry data;
	uint32 pathLength;
	uint32 targetLength;
};

class SnapshotRecords : public RecordFormatter {
public:
	explicit SnapshotRecords(const ListedTree& tree) :
		fTree(tree)
	{
	}

	RecordEstimate Estimate() const override { return {sizeof(PackedEntry), 16, 1}; }

	void AppendPiece(PieceText& text, std::span<const Segment> segments) const override
	{
		FolderPath path;
		ForEachKeptEntry(
			segments, [&](const ListedFolder& folder) { path.Enter(fTree, folder); },
			[&](const ListedFolder& folder, const ListedEntry& listed) {
				Append(text, path.Bytes(), folder, listed);
			});
	}

private:
	static void Append(PieceText& text, std::string_view folderPath, const ListedFolder& folder,
		const ListedEntry& listed)
	{
		std::string_view name(folder.NameOf(listed), listed.nameLength);
		PackedEntry packed;
		SnapshotEntry& entry = packed.data;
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
		std::string_view target;
		if (entry.type == EntryKind::kLink && !folder.targets.empty()) {
			target = folder.targets[folder.IndexOf(listed)];
			entry.flags |= SnapshotEntry::kHasTarget;
		}
		if (listed.folder != nullptr && listed.folder->status != B_OK)
			entry.flags |= SnapshotEntry::kUnreadable;
		packed.pathLength = static_cast<uint32>(folderPath.size() + name.size());
		packed.targetLength = static_cast<uint32>(target.size());
		char* at = text.Room(sizeof(packed) + packed.pathLength + packed.targetLength);
		memcpy(at, &packed, sizeof(packed));
		at += sizeof(packed);
		if (!folderPath.empty())
			memcpy(at, folderPath.data(), folderPath.size());
		at += folderPath.size();
		memcpy(at, name.data(), name.size());
		at += name.size();
		if (!target.empty())
			memcpy(at, target.data(), target.size());
		text.Took(at + target.size());
	}

	const ListedTree& fTree;
};

class SnapshotForm : public ListingForm {
public:
	explicit SnapshotForm(const ListedTree& tree) :
		fRecords(tree)
	{
	}

	std::string Head() const override { return ""; }
	const RecordFormatter& Records() const override { return fRecords; }
	std::string Tail(const ListingCounts&) const override { return ""; }

private:
	SnapshotRecords fRecords;
};

// Reads the form's bytes back, an entry at a time, into the side.
class EntriesSink : public ListingSink {
public:
	explicit EntriesSink(EntrySink& entries) :
		fEntries(entries)
	{
	}

	// Memory exhausted is said by the status, which ends the walk, and
	// thrown again once it has ended.
	status_t Append(const char* data, size_t length) override
	{
		try {
			return Hand(std::string_view(data, length));
		} catch (const std::bad_alloc&) {
			return B_NO_MEMORY;
		}
	}

private:
	status_t Hand(std::string_view bytes)
	{
		if (!fCarry.empty()) {
			fCarry.append(bytes);
			size_t used = Take(fCarry);
			fCarry.erase(0, used);
			return B_OK;
		}
		size_t used = Take(bytes);
		fCarry.assign(bytes.substr(used));
		return B_OK;
	}

	// The whole entries at the start of `bytes`; returns the bytes they
	// took.
	size_t Take(std::string_view bytes)
	{
		size_t at = 0;
		while (bytes.size() - at >= sizeof(PackedEntry)) {
			PackedEntry packed;
			memcpy(&packed, bytes.data() + at, sizeof(packed));
			size_t length = sizeof(packed) + packed.pathLength + packed.targetLength;
			if (bytes.size() - at < length)
				break;
			std::string_view path = bytes.substr(at + sizeof(packed), packed.pathLength);
			std::string_view target =
				bytes.substr(at + sizeof(packed) + packed.pathLength, packed.targetLength);
			fEntries.Take(path, packed.data, target);
			at += length;
		}
		return at;
	}

	EntrySink& fEntries;
	std::string fCarry;
};

} // namespace

status_t ReadFolderEntries(const std::string& path, int32 threads, const SnapshotCoverage* like,
	Snapshot* facts, EntrySink* entries, std::string* problem)
{
	BEntry root;
	status_t status = root.SetTo(path.c_str(), true);
	if (status != B_OK)
		return Failed(status, problem);
	TreeWalk walk(SnapshotWalkSettings(like), nullptr);
	SnapshotForm form(walk.Tree());
	EntriesSink sink(*entries);
	WriterHooks hooks;
	RecordStream stream(walk.Tree(), form, sink, hooks);
	WriteAlongWith(walk, stream, kRecordsAhead);
	status = walk.Run(root, threads, nullptr, threads == 1);
	if (status == B_NO_MEMORY)
		throw std::bad_alloc();
	if (status != B_OK)
		return Failed(status, problem);
	const ListedTree& tree = walk.Tree();
	if (tree.root != nullptr && tree.root->status != B_OK)
		return Failed(tree.root->status, problem);
	ListingCounts counts;
	status = stream.Finish(&counts);
	if (status == B_NO_MEMORY)
		throw std::bad_alloc();
	if (status != B_OK)
		return Failed(status, problem);

	facts->sizePrecision = SizePrecision::kBytes;
	facts->timePrecision = TimePrecision::kNanoseconds;
	facts->hasIdentity = true;
	return B_OK;
}
