#include "NcduWriter.h"

#include "JsonText.h"

namespace {

void AppendMember(std::string& text, const char* key, int64 value)
{
	text += ",\"";
	text += key;
	text += "\":";
	AppendJsonNumber(text, value);
}

void AppendMember(std::string& text, const char* key, uint64 value)
{
	text += ",\"";
	text += key;
	text += "\":";
	AppendJsonNumber(text, value);
}

// The device of the folder's own entry.
uint64 DeviceOf(const ListedTree& tree, const ListedFolder& folder)
{
	if (folder.parent == nullptr)
		return tree.rootDetails.device;
	const ListedFolder& parent = *folder.parent;
	return parent.details.empty() ? 0 : parent.details[folder.index].device;
}

// One entry's object, its fields in the order ncdu writes them: sizes only
// when not zero, the device only where it changes, the link count of files
// with several links, and the extended mode's owner, mode and time.
void AppendInfo(std::string& text, std::string_view name, const EntryData* data,
	const EntryDetails* details, uint64 parentDevice, bool countsSizes)
{
	text += "{\"name\":";
	AppendJsonString(text, name, JsonBytes::kAsTheyAre);
	if (data == nullptr || details == nullptr)
		return;
	if (countsSizes && data->size != 0)
		AppendMember(text, "asize", static_cast<int64>(data->size));
	if (countsSizes && details->diskBytes != 0)
		AppendMember(text, "dsize", details->diskBytes);
	if (details->device != parentDevice)
		AppendMember(text, "dev", details->device);
	AppendMember(text, "uid", static_cast<int64>(details->userID));
	AppendMember(text, "gid", static_cast<int64>(details->groupID));
	AppendMember(text, "mode", static_cast<int64>(details->mode));
	// Whole seconds, rounded down for times before the epoch too.
	int64 seconds = details->modificationTimeNs / 1000000000LL;
	if (details->modificationTimeNs % 1000000000LL < 0)
		seconds--;
	AppendMember(text, "mtime", seconds);
	bool isDirectory = (details->mode & 0170000) == 0040000;
	if (!isDirectory && details->linkCount > 1) {
		AppendMember(text, "ino", details->inode);
		text += ",\"hlnkc\":true";
		AppendMember(text, "nlink", static_cast<int64>(details->linkCount));
	}
	if (!isDirectory && (details->mode & 0170000) != 0100000)
		text += ",\"notreg\":true";
}

class NcduFormatter : public RecordFormatter {
public:
	explicit NcduFormatter(const ListedTree& tree) :
		fTree(tree)
	{
	}

	size_t EstimateBytes(const ListedFolder&, const ListedEntry& entry) const override
	{
		return 112 + entry.nameLength;
	}

	void AppendPiece(std::string& text, std::span<const Segment> segments) const override;

private:
	void AppendEntry(std::string& text, const ListedFolder& folder, const ListedEntry& entry,
		uint64 device) const;

	const ListedTree& fTree;
};

void NcduFormatter::AppendEntry(std::string& text, const ListedFolder& folder,
	const ListedEntry& entry, uint64 device) const
{
	std::string_view name(folder.NameOf(entry), entry.nameLength);
	const EntryData* data = folder.DataOf(entry);
	const EntryDetails* details = folder.DetailsOf(entry);
	text += ",\n";
	if (entry.excluded && data == nullptr) {
		// Left out by a rule before it was looked at: ncdu knows nothing
		// of it, not even its device.
		text += "{\"name\":";
		AppendJsonString(text, name, JsonBytes::kAsTheyAre);
		if (device != 0)
			text += ",\"dev\":0";
		text += ",\"excluded\":\"pattern\"}";
		return;
	}
	bool isDirectory = entry.kind == EntryKind::kDirectory;
	bool leftOut = entry.excluded || entry.otherFileSystem;
	if (isDirectory)
		text += '[';
	AppendInfo(text, name, data, details, device, !leftOut);
	if (data == nullptr)
		text += ",\"read_error\":true";
	else if (entry.otherFileSystem)
		text += ",\"excluded\":\"othfs\"";
	else if (entry.excluded)
		text += ",\"excluded\":\"pattern\"";
	else if (entry.folder != nullptr && entry.folder->status != B_OK)
		text += ",\"read_error\":true";
	text += '}';
	// A folder with entries below closes once they are written.
	if (isDirectory && (entry.folder == nullptr || entry.folder->entries.empty()))
		text += ']';
}

void NcduFormatter::AppendPiece(std::string& text, std::span<const Segment> segments) const
{
	for (const Segment& segment : segments) {
		const ListedFolder& folder = *segment.folder;
		uint64 device = DeviceOf(fTree, folder);
		for (uint32 i = segment.first; i < segment.last; i++)
			AppendEntry(text, folder, folder.entries[i], device);
		text.append(segment.closes, ']');
	}
}

} // namespace

status_t WriteNcdu(const ListedTree& tree, int64 timestamp, int32 threads, ListingSink& sink,
	const WriterHooks& hooks, ListingCounts* counts)
{
	if (tree.root == nullptr)
		return B_OK;
	std::string head = "[1,2,{\"progname\":\"foldtally-list\",\"progver\":\"";
	head += FOLDTALLY_VERSION;
	head += "\",\"timestamp\":";
	AppendJsonNumber(head, timestamp);
	head += "},\n[";
	AppendInfo(head, tree.rootPath, tree.rootHasData ? &tree.rootData : nullptr,
		tree.rootHasData ? &tree.rootDetails : nullptr, ~uint64(0), true);
	if (tree.root->status != B_OK)
		head += ",\"read_error\":true";
	head += '}';
	status_t status = sink.Append(head);
	if (status != B_OK)
		return status;
	NcduFormatter formatter(tree);
	status = WriteRecords(tree, formatter, threads, sink, hooks, counts);
	if (status != B_OK)
		return status;
	return sink.Append("]]", 2);
}
