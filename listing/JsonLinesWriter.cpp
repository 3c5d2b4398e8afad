/*
 * Turns a listed tree into JSON Lines: a header line, a line for each kept entry and a summary
 * line. The form hands out the head, the record formatter and the tail; the formatter walks the
 * segments of a piece and writes their entries into a PieceText. Record text is written in place:
 * Room is asked for the most bytes that can follow, the Put functions advance a pointer, and Took
 * reports where it stopped. The path being written lives in AppendPiece, not in the formatter, so
 * pieces share no changing state. The tail needs the final counts and, with du, the root's
 * finished totals.
 */
#include "JsonLinesWriter.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "Decimal.h"
#include "FolderPath.h"
#include "FolderTotals.h"
#include "JsonText.h"

namespace {

// `member` is the member's start: ,"key":
void AppendMember(std::string& text, std::string_view member, int64 value)
{
	text += member;
	AppendJsonNumber(text, value);
}

// The same written in place: `member` a literal, `value` an int64 or a
// uint64.
template <size_t MemberSize, typename Integer>
char* PutMember(char* at, const char (&member)[MemberSize], Integer value)
{
	return PutDecimal(PutLiteral(at, member), value);
}

// The most bytes of an entry's record beyond its path, its name and its
// link's target: the keys, the type, three times of 29 digits and a dozen
// numbers of 20.
constexpr size_t kMostRecordBytes = 640;

// Why something could not be read: its words and its error number.
void AppendError(PieceText& text, status_t status)
{
	std::string_view words = status_text(status);
	// The 48 bytes cover what is not escaped text: two keys of 9 bytes each, the quotes around the
	// words, and the number.
	char* at = text.Room(kMostEscapedBytesPerByte * words.size() + 48);
	at = PutLiteral(at, ",\"error\":");
	at = PutJsonString(at, words, JsonBytes::kReplaceInvalid);
	at = PutMember(at, ",\"errno\":", static_cast<int64>(-status));
	text.Took(at);
}

std::string Header(const ListedTree& tree, const ListingHeader& settings)
{
	const ListingOptions& options = settings.options;
	std::string text = "{\"record\":\"header\",\"tool\":\"foldtally-list\",\"version\":\"";
	text += FOLDTALLY_VERSION;
	text += "\",";
	// The root is written as it was given, or as the tree's own path when none was given.
	// AppendJsonName puts no comma before its key, so the commas around these two members are
	// written by hand.
	AppendJsonName(text, "root",
		settings.rootAsGiven.empty() ? tree.rootPath : settings.rootAsGiven);
	text += ',';
	AppendJsonName(text, "resolved", tree.rootPath);
	// The first option is written by hand because AppendJsonBool begins with a comma, which would
	// break the JSON right after the brace.
	text += ",\"options\":{\"subdirs\":";
	text += options.subdirs ? "true" : "false";
	AppendJsonBool(text, "symlinks", options.symlinks);
	text += ",\"sort\":\"";
	text += SortKeyName(options.sort);
	text += '"';
	AppendJsonBool(text, "reverse", options.reverse);
	AppendJsonBool(text, "dirsfirst", options.dirsFirst);
	AppendJsonBool(text, "du", options.du);
	// A depth of zero or less is written as null, so a reader finds the key in either case.
	if (options.maxDepth > 0)
		AppendMember(text, ",\"max_depth\":", static_cast<int64>(options.maxDepth));
	else
		text += ",\"max_depth\":null";
	AppendJsonBool(text, "one_file_system", options.oneFileSystem);
	AppendJsonStrings(text, "exclude", options.excludes);
	AppendJsonBool(text, "exclude_caches", options.excludeCaches);
	text += '}';
	AppendMember(text, ",\"start_ns\":", settings.startNs);
	text += "}\n";
	return text;
}

std::string Summary(const ListedTree& tree, const ListingHeader& settings,
	const ListingCounts& counts)
{
	std::string text = "{\"record\":\"summary\"";
	AppendMember(text, ",\"folders\":", counts.folders);
	// The count of files includes the others, which have their own member: 10 files of which 3 are
	// others give "files":7 and "others":3.
	AppendMember(text, ",\"files\":", counts.files - counts.others);
	AppendMember(text, ",\"links\":", counts.links);
	AppendMember(text, ",\"others\":", counts.others);
	AppendMember(text, ",\"skipped\":", counts.skipped);
	AppendMember(text, ",\"status\":", static_cast<int64>(counts.skipped > 0 ? 1 : 0));
	// These sums are unsigned and may pass 2^63, so they go straight to the uint64 overload of
	// AppendJsonNumber; through AppendMember's int64 they would come out negative.
	if (settings.options.du) {
		text += ",\"total_size\":";
		AppendJsonNumber(text, tree.root->totalSize);
		text += ",\"total_disk\":";
		AppendJsonNumber(text, tree.root->totalDisk);
	}
	text += "}\n";
	return text;
}

class JsonLinesFormatter : public RecordFormatter {
public:
	JsonLinesFormatter(const ListedTree& tree, bool du) :
		fTree(tree),
		fDu(du)
	{
		// The table is indexed by the kind's value and runs up to kUnknown, so a kind added to the
		// enum before kUnknown gets its slot without a change here.
		for (size_t kind = 0; kind < std::size(fKindNames); kind++)
			fKindNames[kind] = KindName(static_cast<EntryKind>(kind));
	}

	RecordEstimate Estimate() const override { return {240, 12, 1}; }

	void AppendPiece(PieceText& text, std::span<const Segment> segments) const override;

private:
	// The path of the folder whose entries are written, with its slash, as
	// it is and escaped, and whether it is UTF-8.
	struct EscapedPath {
		FolderPath path;
		std::string escaped;
		bool valid = true;
	};

	void AppendEntry(PieceText& text, const EscapedPath& path, const ListedFolder& folder,
		const ListedEntry& entry) const;

	const ListedTree& fTree;
	bool fDu;
	// The kinds' names, their lengths known.
	std::string_view fKindNames[static_cast<size_t>(EntryKind::kUnknown) + 1];
};

// Writes one entry's line. Before Room is called again, here or within AppendError, the bytes
// written so far are handed over with Took; a new branch that needs more room must do the same and
// then go on from the new pointer.
void JsonLinesFormatter::AppendEntry(PieceText& text, const EscapedPath& path,
	const ListedFolder& folder, const ListedEntry& entry) const
{
	// The folder's part of the path is escaped once for all its entries.
	std::string_view name(folder.NameOf(entry), entry.nameLength);
	char* at =
		text.Room(kMostRecordBytes + path.escaped.size() + kMostEscapedBytesPerByte * name.size());
	at = PutLiteral(at, "{\"record\":\"entry\",\"path\":\"");
	at = PutBytes(at, path.escaped);
	// Starts from the folder's validity, and PutJsonEscaped can only clear it. So a plain ASCII
	// name below a folder whose name is not UTF-8 still gets its path_b64.
	bool valid = path.valid;
	at = PutJsonEscaped(at, name, JsonBytes::kReplaceInvalid, &valid);
	*at++ = '"';
	if (!valid) {
		// The base64 is made from the raw bytes of the whole path, since the escaped text has lost
		// them to U+FFFD.
		std::string bytes = path.path.Bytes() + std::string(name);
		text.Took(at);
		// The full record allowance is asked for again, as the type, times and numbers that follow
		// are written into this same room.
		at = text.Room(kMostRecordBytes + Base64Bytes(bytes.size()));
		at = PutLiteral(at, ",\"path_b64\":\"");
		at = PutBase64(at, bytes);
		*at++ = '"';
	}
	at = PutLiteral(at, ",\"type\":\"");
	at = PutBytes(at, fKindNames[static_cast<size_t>(entry.kind)]);
	*at++ = '"';
	const EntryDetails* details = folder.DetailsOf(entry);
	const EntryData* data = folder.DataOf(entry);
	if (details == nullptr || data == nullptr) {
		// Not looked at: only what the directory said of it, and why.
		text.Took(at);
		AppendError(text, folder.WhyNoData(entry));
		text.Append("}\n");
		return;
	}
	at = PutMember(at, ",\"size\":", static_cast<int64>(data->size));
	at = PutMember(at, ",\"disk\":", details->diskBytes);
	at = PutNanoseconds(PutLiteral(at, ",\"mtime_ns\":"), details->modificationTime);
	at = PutNanoseconds(PutLiteral(at, ",\"ctime_ns\":"), details->changeTime);
	if (details->birthTime == kNoFileTime)
		at = PutLiteral(at, ",\"btime_ns\":null");
	else
		at = PutNanoseconds(PutLiteral(at, ",\"btime_ns\":"), details->birthTime);
	at = PutMember(at, ",\"mode\":", static_cast<int64>(details->mode));
	at = PutMember(at, ",\"uid\":", static_cast<int64>(details->userID));
	at = PutMember(at, ",\"gid\":", static_cast<int64>(details->groupID));
	at = PutMember(at, ",\"nlink\":", static_cast<int64>(details->linkCount));
	at = PutMember(at, ",\"dev\":", details->device);
	at = PutMember(at, ",\"ino\":", details->inode);
	if (entry.kind == EntryKind::kLink && !folder.targets.empty()) {
		std::string_view target = folder.targets[folder.IndexOf(entry)];
		text.Took(at);
		// 6 is the length of "target". For a target of 10 bytes the name part is 12 + 60 + 16 + 16
		// = 104 bytes; the record allowance on top leaves room for the comma and the totals.
		at = text.Room(kMostRecordBytes + MostJsonNameBytes(6, target.size()));
		*at++ = ',';
		at = PutJsonName(at, "target", target);
	}
	if (entry.kind == EntryKind::kDirectory && fDu) {
		EntryTotals totals = TotalsOf(entry, *data, *details);
		at = PutMember(at, ",\"total_size\":", totals.size);
		at = PutMember(at, ",\"total_disk\":", totals.disk);
	}
	text.Took(at);
	// An entry can have its data and still be a folder that could not be read; its line then
	// carries both the numbers and the error.
	if (entry.folder != nullptr && entry.folder->status != B_OK)
		AppendError(text, entry.folder->status);
	text.Append("}\n");
}

void JsonLinesFormatter::AppendPiece(PieceText& text, std::span<const Segment> segments) const
{
	EscapedPath path;
	auto enterFolder = [&](const ListedFolder& folder) {
		// The text escaped so far is either cleared or added to, never cut back, so this relies on
		// Enter keeping nothing or the whole former path. Going from "a/" to "a/b/" with 2 bytes
		// kept, only "b/" is escaped.
		size_t kept = path.path.Enter(fTree, folder);
		if (kept == 0) {
			path.escaped.clear();
			path.valid = true;
		}
		std::string_view added = std::string_view(path.path.Bytes()).substr(kept);
		// The append must stand left of the &&: with path.valid first, a path already found
		// invalid would skip the append and lose the new folder's name.
		path.valid =
			AppendJsonEscaped(path.escaped, added, JsonBytes::kReplaceInvalid) && path.valid;
	};
	ForEachKeptEntry(segments, enterFolder,
		[&](const ListedFolder& folder, const ListedEntry& entry) {
			AppendEntry(text, path, folder, entry);
		});
}

class JsonLinesForm : public ListingForm {
public:
	JsonLinesForm(const ListedTree& tree, const ListingHeader& settings) :
		fTree(tree),
		fSettings(settings),
		fFormatter(tree, settings.options.du)
	{
	}

	std::string Head() const override { return Header(fTree, fSettings); }
	const RecordFormatter& Records() const override { return fFormatter; }
	std::string Tail(const ListingCounts& counts) const override
	{
		return Summary(fTree, fSettings, counts);
	}

private:
	const ListedTree& fTree;
	ListingHeader fSettings;
	JsonLinesFormatter fFormatter;
};

} // namespace

// The form and its formatter refer to the tree, which must outlive them; the settings are copied.
std::unique_ptr<ListingForm> MakeJsonLinesForm(const ListedTree& tree,
	const ListingHeader& settings)
{
	return std::make_unique<JsonLinesForm>(tree, settings);
}
