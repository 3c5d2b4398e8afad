#include "NcduWriter.h"

#include <cstring>
#include <memory>

#include "Decimal.h"
#include "JsonText.h"

namespace {

template <size_t MemberSize, typename Integer>
char* PutMember(char* at, const char (&member)[MemberSize], Integer value)
{
	return PutDecimal(PutLiteral(at, member), value);
}

// The most bytes of an entry's object beyond its name: the keys and eight
// numbers of 20 digits.
constexpr size_t kMostObjectBytes = 320;

// The device of the folder's own entry.
uint64 DeviceOf(const ListedTree& tree, const ListedFolder& folder)
{
	if (folder.parent == nullptr)
		return tree.rootDetails.device;
	const ListedFolder& parent = *folder.parent;
	return parent.details.empty() ? 0 : parent.details[folder.index].device;
}

// The room an object for a name of `length` bytes needs at the most.
size_t MostObjectBytes(size_t length)
{
	return kMostObjectBytes + kMostEscapedBytesPerByte * length;
}

// One entry's object, its fields in the order ncdu writes them: sizes only
// when not zero, the device only where it changes, the link count of files
// with several links, and the extended mode's owner, mode and time. The
// room is MostObjectBytes(name.size()).
char* PutInfo(char* at, std::string_view name, const EntryData* data, const EntryDetails* details,
	uint64 parentDevice, bool countsSizes)
{
	at = PutLiteral(at, "{\"name\":");
	at = PutJsonString(at, name, JsonBytes::kAsTheyAre);
	if (data == nullptr || details == nullptr)
		return at;
	if (countsSizes && data->size != 0)
		at = PutMember(at, ",\"asize\":", static_cast<int64>(data->size));
	if (countsSizes && details->diskBytes != 0)
		at = PutMember(at, ",\"dsize\":", details->diskBytes);
	if (details->device != parentDevice)
		at = PutMember(at, ",\"dev\":", details->device);
	at = PutMember(at, ",\"uid\":", static_cast<int64>(details->userID));
	at = PutMember(at, ",\"gid\":", static_cast<int64>(details->groupID));
	at = PutMember(at, ",\"mode\":", static_cast<int64>(details->mode));
	// Whole seconds, rounded down, written as ncdu writes them: an unsigned
	// 64-bit number, a time before the epoch 2^64 less the seconds before
	// it (ncdu refuses a negative one).
	at = PutMember(at, ",\"mtime\":", static_cast<uint64>(details->modificationTime.seconds));
	bool isDirectory = (details->mode & 0170000) == 0040000;
	if (!isDirectory && details->linkCount > 1) {
		at = PutMember(at, ",\"ino\":", details->inode);
		at = PutLiteral(at, ",\"hlnkc\":true");
		at = PutMember(at, ",\"nlink\":", static_cast<int64>(details->linkCount));
	}
	if (!isDirectory && (details->mode & 0170000) != 0100000)
		at = PutLiteral(at, ",\"notreg\":true");
	return at;
}

class NcduFormatter : public RecordFormatter {
public:
	explicit NcduFormatter(const ListedTree& tree) :
		fTree(tree)
	{
	}

	RecordEstimate Estimate() const override { return {112, 0, 1}; }

	void AppendPiece(PieceText& text, std::span<const Segment> segments) const override;

private:
	void AppendEntry(PieceText& text, const ListedFolder& folder, const ListedEntry& entry,
		uint64 device) const;

	const ListedTree& fTree;
};

void NcduFormatter::AppendEntry(PieceText& text, const ListedFolder& folder,
	const ListedEntry& entry, uint64 device) const
{
	std::string_view name(folder.NameOf(entry), entry.nameLength);
	const EntryData* data = folder.DataOf(entry);
	const EntryDetails* details = folder.DetailsOf(entry);
	char* at = text.Room(MostObjectBytes(name.size()));
	at = PutLiteral(at, ",\n");
	if (entry.excluded && data == nullptr) {
		// Left out by a rule before it was looked at: ncdu knows nothing
		// of it, not even its device.
		at = PutLiteral(at, "{\"name\":");
		at = PutJsonString(at, name, JsonBytes::kAsTheyAre);
		if (device != 0)
			at = PutLiteral(at, ",\"dev\":0");
		at = PutLiteral(at, ",\"excluded\":\"pattern\"}");
		text.Took(at);
		return;
	}
	bool isDirectory = entry.kind == EntryKind::kDirectory;
	bool leftOut = entry.excluded || entry.otherFileSystem;
	if (isDirectory)
		*at++ = '[';
	at = PutInfo(at, name, data, details, device, !leftOut);
	if (data == nullptr)
		at = PutLiteral(at, ",\"read_error\":true");
	else if (entry.otherFileSystem)
		at = PutLiteral(at, ",\"excluded\":\"othfs\"");
	else if (entry.excluded)
		at = PutLiteral(at, ",\"excluded\":\"pattern\"");
	else if (entry.folder != nullptr && entry.folder->status != B_OK)
		at = PutLiteral(at, ",\"read_error\":true");
	*at++ = '}';
	// A folder with entries below closes once they are written.
	if (isDirectory && (entry.folder == nullptr || entry.folder->entries.empty()))
		*at++ = ']';
	text.Took(at);
}

void NcduFormatter::AppendPiece(PieceText& text, std::span<const Segment> segments) const
{
	for (const Segment& segment : segments) {
		const ListedFolder& folder = *segment.folder;
		uint64 device = DeviceOf(fTree, folder);
		for (uint32 i = segment.first; i < segment.last; i++)
			AppendEntry(text, folder, folder.entries[i], device);
		char* at = text.Room(segment.closes);
		memset(at, ']', segment.closes);
		text.Took(at + segment.closes);
	}
}

class NcduForm : public ListingForm {
public:
	NcduForm(const ListedTree& tree, int64 timestamp) :
		fTree(tree),
		fTimestamp(timestamp),
		fFormatter(tree)
	{
	}

	std::string Head() const override;
	const RecordFormatter& Records() const override { return fFormatter; }
	std::string Tail(const ListingCounts&) const override { return "]]"; }

private:
	const ListedTree& fTree;
	int64 fTimestamp;
	NcduFormatter fFormatter;
};

std::string NcduForm::Head() const
{
	const ListedTree& tree = fTree;
	std::string head = "[1,2,{\"progname\":\"foldtally-list\",\"progver\":\"";
	head += FOLDTALLY_VERSION;
	head += "\",\"timestamp\":";
	AppendJsonNumber(head, fTimestamp);
	head += "},\n[";
	{
		size_t start = head.size();
		head.resize(start + MostObjectBytes(tree.rootPath.size()));
		char* end =
			PutInfo(head.data() + start, tree.rootPath, tree.rootHasData ? &tree.rootData : nullptr,
				tree.rootHasData ? &tree.rootDetails : nullptr, ~uint64(0), true);
		head.resize(static_cast<size_t>(end - head.data()));
	}
	if (tree.root->status != B_OK)
		head += ",\"read_error\":true";
	head += '}';
	return head;
}

} // namespace

std::unique_ptr<ListingForm> MakeNcduForm(const ListedTree& tree, int64 timestamp)
{
	return std::make_unique<NcduForm>(tree, timestamp);
}
