#include "HtmlPageWriter.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include <zlib.h>

#include <Directory.h>
#include <Entry.h>
#include <OS.h>
#include <OutputFile.h>

#include "Decimal.h"
#include "FolderTotals.h"
#include "JsonText.h"
#include "ListingVocabulary.h"

namespace {

// The columns of a piece's record stream, in the order they follow one
// another (docs/html.md). Each is a run of bytes of its own, so that like
// values lie together and compress well.
enum Column {
	kDepth,
	kFlags,
	kNames,
	kSizes,
	kDisks,
	kModified,
	kCreated,
	kLinks,
	kTargets,
	kTotals,
	kErrors,
	kColumnCount
};

// An entry's flags byte: its kind in the low three bits, then these.
constexpr uint8 kFlagNoData = 0x08;
constexpr uint8 kFlagError = 0x10;
constexpr uint8 kFlagTarget = 0x20;
constexpr uint8 kFlagLinked = 0x40;

void PutVarint(std::string& bytes, uint64 value)
{
	while (value >= 0x80) {
		bytes += static_cast<char>((value & 0x7f) | 0x80);
		value >>= 7;
	}
	bytes += static_cast<char>(value);
}

void PutSigned(std::string& bytes, int64 value)
{
	// Zigzag: small values of either sign take few bytes.
	PutVarint(bytes, (static_cast<uint64>(value) << 1) ^ static_cast<uint64>(value >> 63));
}

void PutText(std::string& bytes, std::string_view text)
{
	bytes += text;
	bytes += '\0';
}

// The 512-byte blocks of a disk use (which the walk counts in blocks).
uint64 BlocksOf(uint64 diskBytes)
{
	return diskBytes / 512 + (diskBytes % 512 != 0 ? 1 : 0);
}

std::string HeaderJson(const ListedTree& tree, const ListingHeader& settings)
{
	const ListingOptions& options = settings.options;
	std::string text = "{\"tool\":\"foldtally-list\",\"version\":\"";
	text += FOLDTALLY_VERSION;
	text += "\",\"root\":";
	AppendJsonString(text, settings.rootAsGiven.empty() ? tree.rootPath : settings.rootAsGiven,
		JsonBytes::kReplaceInvalid);
	text += ",\"resolved\":";
	AppendJsonString(text, tree.rootPath, JsonBytes::kReplaceInvalid);
	text += ",\"options\":{\"subdirs\":";
	text += options.subdirs ? "true" : "false";
	AppendJsonBool(text, "symlinks", options.symlinks);
	AppendJsonBool(text, "size", options.size || options.du);
	AppendJsonBool(text, "createtime", options.createtime);
	AppendJsonBool(text, "modifiedtime", options.modifiedtime);
	AppendJsonBool(text, "du", options.du);
	text += ",\"sort\":\"";
	text += SortKeyName(options.sort);
	text += '"';
	AppendJsonBool(text, "reverse", options.reverse);
	AppendJsonBool(text, "dirsfirst", options.dirsFirst);
	AppendJsonInteger(text, "max_depth", options.maxDepth);
	AppendJsonBool(text, "one_file_system", options.oneFileSystem);
	AppendJsonStrings(text, "exclude", options.excludes);
	AppendJsonBool(text, "exclude_caches", options.excludeCaches);
	text += '}';
	AppendJsonInteger(text, "start_ns", settings.startNs);
	// The words the columns show, as the text writes them, so that the
	// viewer shows what the listing would.
	text += ",\"words\":{\"units\":[";
	for (SizeUnit unit : {SizeUnit::kOctets, SizeUnit::kKilo, SizeUnit::kMega}) {
		if (unit != SizeUnit::kOctets)
			text += ',';
		text += '[';
		AppendJsonNumber(text, BytesPerUnit(unit));
		text += ',';
		AppendJsonString(text, SizeUnitName(unit), JsonBytes::kReplaceInvalid);
		text += ']';
	}
	text += "],\"link_size\":";
	AppendJsonString(text, kLinkSizeText, JsonBytes::kReplaceInvalid);
	text += ",\"unknown_size\":";
	AppendJsonString(text, kUnknownSizeText, JsonBytes::kReplaceInvalid);
	text += ",\"unknown_time\":";
	AppendJsonString(text, kUnknownTimeText, JsonBytes::kReplaceInvalid);
	text += "}}";
	return ForScriptElement(std::move(text));
}

// A piece's element, around its base64.
const char kOpen[] = "<script type=\"application/octet-stream\" class=\"ft-piece\">";
const char kClose[] = "</script>\n";

// The folders' totals worked out as the listing's order passes through the
// tree, for a page written along with the walk, whose folders' records are
// given back once written: only the folders on the way down from the listed
// one are held, each with what it adds up so far, and the files with
// several links met so far (device, inode), each with the last folder it
// was met in. A file met again is added to the folders on the way that do
// not hold it yet: those below the deepest that holds its last link. So
// each is counted once in each folder, as when the totals are worked out
// over the whole tree (AddUpTotals).
class TotalsAlongTheWay {
public:
	// Where the listing begins: the listed folder, with its own size.
	void Begin(const ListedTree& tree);
	bool Begun() const { return !fOpen.empty(); }
	// A folder entry whose folder the order goes into next (never one left
	// out of the listing: the walk reads no folder below one).
	void Enter(const ListedFolder& folder, const ListedEntry& entry);
	// An entry of the folder last entered that the order does not go into.
	void Add(const ListedFolder& folder, const ListedEntry& entry);
	// The folder last entered ends: its totals, and whether its entry says
	// them (it has data).
	bool Leave(EntryTotals* sums);
	// The listed folder's totals (once all below it is left).
	EntryTotals Root() const;

private:
	// Exact, then bounded: a sum past 2^64 stays at UINT64_MAX, as du's.
	using Sum = __int128;
	struct Open {
		uint64 ordinal;
		Sum size = 0;
		Sum disk = 0;
		bool says = false;
	};
	struct FileKey {
		uint64 device;
		uint64 inode;
		bool operator==(const FileKey&) const = default;
	};
	struct FileKeyHash {
		size_t operator()(const FileKey& key) const
		{
			return std::hash<uint64>()(key.inode * 0x9e3779b97f4a7c15ull ^ key.device);
		}
	};

	static uint64 Bounded(Sum sum)
	{
		return sum <= 0                           ? 0
			: sum >= static_cast<Sum>(UINT64_MAX) ? UINT64_MAX
												  : static_cast<uint64>(sum);
	}

	std::vector<Open> fOpen;
	uint64 fNextOrdinal = 0;
	std::unordered_map<FileKey, uint64, FileKeyHash> fLastFolderOf;
};

void TotalsAlongTheWay::Begin(const ListedTree& tree)
{
	Open root {fNextOrdinal++};
	if (tree.rootHasData) {
		root.size = Unsigned(tree.rootData.size);
		root.disk = Unsigned(tree.rootDetails.diskBytes);
	}
	fOpen.push_back(root);
}

void TotalsAlongTheWay::Enter(const ListedFolder& folder, const ListedEntry& entry)
{
	Open below {fNextOrdinal++};
	const EntryData* data = folder.DataOf(entry);
	const EntryDetails* details = folder.DetailsOf(entry);
	if (data != nullptr) {
		below.size = Unsigned(data->size);
		below.disk = details != nullptr ? Unsigned(details->diskBytes) : 0;
	}
	below.says = data != nullptr && details != nullptr;
	fOpen.push_back(below);
}

void TotalsAlongTheWay::Add(const ListedFolder& folder, const ListedEntry& entry)
{
	const EntryData* data = folder.DataOf(entry);
	if (data == nullptr)
		return;
	const EntryDetails* details = folder.DetailsOf(entry);
	Sum size = Unsigned(data->size);
	Sum disk = details != nullptr ? Unsigned(details->diskBytes) : 0;
	Open& here = fOpen.back();
	if (details == nullptr || entry.kind == EntryKind::kDirectory || details->linkCount <= 1) {
		here.size += size;
		here.disk += disk;
		return;
	}
	auto [file, first] = fLastFolderOf.try_emplace({details->device, details->inode}, here.ordinal);
	if (!first) {
		// The deepest folder on the way that holds the file already: the
		// last that began before the folder of its last link.
		uint64 last = file->second;
		file->second = here.ordinal;
		auto holds = std::upper_bound(fOpen.begin(), fOpen.end(), last,
			[](uint64 ordinal, const Open& open) { return ordinal < open.ordinal; });
		if (holds == fOpen.end())
			return;
		// Added below it, and taken out of it again, where what is below
		// comes back up.
		Open& holder = *(holds - 1);
		holder.size -= size;
		holder.disk -= disk;
	}
	here.size += size;
	here.disk += disk;
}

bool TotalsAlongTheWay::Leave(EntryTotals* sums)
{
	Open done = fOpen.back();
	fOpen.pop_back();
	Open& parent = fOpen.back();
	parent.size += done.size;
	parent.disk += done.disk;
	*sums = {Bounded(done.size), Bounded(done.disk)};
	return done.says;
}

EntryTotals TotalsAlongTheWay::Root() const
{
	return {Bounded(fOpen.front().size), Bounded(fOpen.front().disk)};
}

// A piece's columns, as its entries come.
struct PieceColumns {
	std::string columns[kColumnCount];
	// The modification time of the piece's last entry with data.
	int64 lastModified = 0;

	size_t Bytes() const
	{
		size_t bytes = 0;
		for (const std::string& column : columns)
			bytes += column.size();
		return bytes;
	}
};

// The piece's record stream, which empties the piece; empty when the piece
// holds nothing.
std::string TakeStream(PieceColumns& piece)
{
	std::string* columns = piece.columns;
	uint64 count = columns[kFlags].size();
	std::string stream;
	if (count == 0 && columns[kTotals].empty())
		return stream;
	PutVarint(stream, count);
	PutVarint(stream, kColumnCount);
	size_t total = 0;
	for (int c = 0; c < kColumnCount; c++) {
		PutVarint(stream, columns[c].size());
		total += columns[c].size();
	}
	stream.reserve(stream.size() + total);
	for (int c = 0; c < kColumnCount; c++) {
		stream += columns[c];
		columns[c].clear();
	}
	piece.lastModified = 0;
	return stream;
}

// Appends a piece's element, its stream packed, to the text.
void PackStream(PieceText& text, std::string& stream)
{
	if (stream.empty())
		return;
	// Raw deflate, which the page's DecompressionStream("deflate-raw")
	// reads back; at its fastest level, which makes the page about 7 %
	// larger than the default's and takes a sixth less time to write.
	z_stream z {};
	if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
		throw std::bad_alloc();
	std::string packed(deflateBound(&z, stream.size()), '\0');
	z.next_in = reinterpret_cast<Bytef*>(stream.data());
	z.avail_in = static_cast<uInt>(stream.size());
	z.next_out = reinterpret_cast<Bytef*>(packed.data());
	z.avail_out = static_cast<uInt>(packed.size());
	int result = deflate(&z, Z_FINISH);
	packed.resize(z.total_out);
	deflateEnd(&z);
	if (result != Z_STREAM_END)
		throw std::bad_alloc();

	char* at = text.Room(sizeof kOpen + Base64Bytes(packed.size()) + sizeof kClose);
	at = PutLiteral(at, kOpen);
	at = PutBase64(at, packed);
	at = PutLiteral(at, kClose);
	text.Took(at);
}

// Packs a page's pieces (deflate, base64) on threads of its own, for a page
// written along with the walk: its one writing thread would do it all
// otherwise, while the walk's threads wait for it. The pieces come out in
// the order they came in, and only a few are in hand at once; with no
// thread, or while too many are in hand, the writer packs them itself.
class PiecePacker {
public:
	explicit PiecePacker(int32 threads);
	~PiecePacker();

	// Takes the stream of the next piece, and appends to the text the
	// pieces packed, in order, as far as they are done.
	void Add(std::string stream, PieceText& text);
	// Appends to the text all the pieces still in hand, in order.
	void Finish(PieceText& text);

private:
	struct Job {
		std::string stream;
		PieceText packed;
		bool claimed = false;
		bool done = false;
		bool failed = false;
	};

	static status_t RunThread(void* packer);
	void Work();
	Job* Unclaimed();
	void Pack(std::unique_lock<std::mutex>& guard, Job& job);
	void TakeDone(std::unique_lock<std::mutex>& guard, PieceText& text, size_t leave);

	std::mutex fLock;
	// A job to pack, or the end, for the threads...
	std::condition_variable fToPack;
	// ...and a job packed, for the writer.
	std::condition_variable fPacked;
	std::deque<std::unique_ptr<Job>> fJobs;
	std::vector<thread_id> fThreads;
	bool fStopping = false;
};

PiecePacker::PiecePacker(int32 threads)
{
	for (int32 i = 0; i < threads; i++) {
		thread_id thread = spawn_thread(RunThread, "page packer", B_NORMAL_PRIORITY, this);
		if (thread < 0)
			break;
		fThreads.push_back(thread);
		resume_thread(thread);
	}
}

PiecePacker::~PiecePacker()
{
	{
		std::lock_guard guard(fLock);
		fStopping = true;
	}
	fToPack.notify_all();
	for (thread_id thread : fThreads)
		wait_for_thread(thread, nullptr);
}

status_t PiecePacker::RunThread(void* packer)
{
	static_cast<PiecePacker*>(packer)->Work();
	return B_OK;
}

PiecePacker::Job* PiecePacker::Unclaimed()
{
	for (auto& job : fJobs) {
		if (!job->claimed)
			return job.get();
	}
	return nullptr;
}

// Packs the job, claimed, outside the lock (held on entry and on return).
void PiecePacker::Pack(std::unique_lock<std::mutex>& guard, Job& job)
{
	job.claimed = true;
	guard.unlock();
	bool failed = false;
	try {
		PackStream(job.packed, job.stream);
	} catch (const std::bad_alloc&) {
		failed = true;
	}
	job.stream = {};
	guard.lock();
	job.done = true;
	job.failed = failed;
	fPacked.notify_one();
}

void PiecePacker::Work()
{
	std::unique_lock guard(fLock);
	for (;;) {
		Job* job = nullptr;
		fToPack.wait(guard, [&] { return fStopping || (job = Unclaimed()) != nullptr; });
		if (fStopping)
			return;
		Pack(guard, *job);
	}
}

// Appends the jobs packed at the front, in order, until only `leave` are in
// hand; the writer packs or waits meanwhile.
void PiecePacker::TakeDone(std::unique_lock<std::mutex>& guard, PieceText& text, size_t leave)
{
	for (;;) {
		while (!fJobs.empty() && fJobs.front()->done) {
			std::unique_ptr<Job> job = std::move(fJobs.front());
			fJobs.pop_front();
			if (job->failed)
				throw std::bad_alloc();
			text.Append(std::string_view(job->packed.Data(), job->packed.Size()));
		}
		if (fJobs.size() <= leave)
			return;
		if (Job* job = Unclaimed())
			Pack(guard, *job);
		else
			fPacked.wait(guard);
	}
}

void PiecePacker::Add(std::string stream, PieceText& text)
{
	std::unique_lock guard(fLock);
	if (!stream.empty()) {
		auto job = std::make_unique<Job>();
		job->stream = std::move(stream);
		fJobs.push_back(std::move(job));
		fToPack.notify_one();
	}
	// A job for each thread, and one more for each to take next.
	TakeDone(guard, text, fThreads.size() * 2);
}

void PiecePacker::Finish(PieceText& text)
{
	std::unique_lock guard(fLock);
	TakeDone(guard, text, 0);
}

// What a page written along with the walk keeps from one piece to the
// next: the totals on the way, and the piece being filled.
struct AlongTheWalk {
	explicit AlongTheWalk(int32 packers) :
		packer(packers)
	{
	}

	TotalsAlongTheWay totals;
	PieceColumns piece;
	PiecePacker packer;
};

// Makes the pieces. Once the walk is done (`along` null), a folder's totals
// are the tree's, and any thread may make any piece; along with it, they
// are worked out on the way, and the pieces are made one after the other.
class PageFormatter : public RecordFormatter {
public:
	explicit PageFormatter(const ListedTree& tree, AlongTheWalk* along) :
		fTree(tree),
		fAlong(along)
	{
	}

	RecordEstimate Estimate() const override { return {24, 0, 1}; }
	void AppendPiece(PieceText& text, std::span<const Segment> segments) const override;

private:
	void PutEntry(PieceColumns& piece, const ListedFolder& folder, const ListedEntry& entry) const;
	void CloseFolders(std::string& totals, const ListedFolder* folder, uint32 closes) const;

	const ListedTree& fTree;
	AlongTheWalk* fAlong;
};

void PutTotals(std::string& column, EntryTotals sums)
{
	PutVarint(column, sums.size);
	PutVarint(column, BlocksOf(sums.disk));
}

void PageFormatter::PutEntry(PieceColumns& piece, const ListedFolder& folder,
	const ListedEntry& entry) const
{
	std::string* columns = piece.columns;
	int64& lastModified = piece.lastModified;
	// A folder the order goes into has its totals once it ends; any other
	// entry is done here.
	bool goesInto = entry.folder != nullptr && !entry.folder->entries.empty();
	if (fAlong != nullptr) {
		if (goesInto)
			fAlong->totals.Enter(folder, entry);
		else if (!entry.excluded)
			fAlong->totals.Add(folder, entry);
	}
	if (entry.excluded)
		return;
	PutVarint(columns[kDepth], static_cast<uint64>(folder.depth));
	uint8 flags = static_cast<uint8>(entry.kind) & 0x07;
	PutText(columns[kNames], std::string_view(folder.NameOf(entry), entry.nameLength));
	const EntryData* data = folder.DataOf(entry);
	const EntryDetails* details = folder.DetailsOf(entry);
	status_t error = B_OK;
	if (data == nullptr || details == nullptr) {
		flags |= kFlagNoData;
		error = details != nullptr && details->lookStatus != B_OK ? details->lookStatus
			: folder.lookStatus != B_OK                           ? folder.lookStatus
																  : B_ENTRY_NOT_FOUND;
	} else {
		PutVarint(columns[kSizes], static_cast<uint64>(data->size));
		PutVarint(columns[kDisks], BlocksOf(Unsigned(details->diskBytes)));
		int64 modified = data->modificationTime;
		PutSigned(columns[kModified], modified - lastModified);
		lastModified = modified;
		PutSigned(columns[kCreated], data->creationTime - modified);
		if (entry.kind != EntryKind::kDirectory && details->linkCount > 1) {
			flags |= kFlagLinked;
			PutVarint(columns[kLinks], details->device);
			PutVarint(columns[kLinks], details->inode);
		}
		if (entry.kind == EntryKind::kDirectory && !goesInto) {
			// Its own: the totals of a folder with no entries listed.
			PutTotals(columns[kTotals], {Unsigned(data->size), Unsigned(details->diskBytes)});
		}
	}
	if (entry.folder != nullptr && entry.folder->status != B_OK)
		error = entry.folder->status;
	if (error != B_OK) {
		flags |= kFlagError;
		PutText(columns[kErrors], status_text(error));
	}
	if (entry.kind == EntryKind::kLink && !folder.targets.empty()) {
		flags |= kFlagTarget;
		PutText(columns[kTargets], folder.targets[folder.IndexOf(entry)]);
	}
	columns[kFlags] += static_cast<char>(flags);
}

// The totals of the folders that end, the deepest first, for those whose
// entries have data.
void PageFormatter::CloseFolders(std::string& totals, const ListedFolder* folder,
	uint32 closes) const
{
	for (uint32 i = 0; i < closes; i++, folder = folder->parent) {
		if (fAlong != nullptr) {
			EntryTotals sums;
			if (fAlong->totals.Leave(&sums))
				PutTotals(totals, sums);
			continue;
		}
		const ListedFolder& parent = *folder->parent;
		const ListedEntry& entry = parent.entries[folder->index];
		if (!entry.excluded && parent.DataOf(entry) != nullptr
			&& parent.DetailsOf(entry) != nullptr)
			PutTotals(totals, {folder->totalSize, folder->totalDisk});
	}
}

void PageFormatter::AppendPiece(PieceText& text, std::span<const Segment> segments) const
{
	if (fAlong == nullptr) {
		PieceColumns piece;
		for (const Segment& segment : segments) {
			const ListedFolder& folder = *segment.folder;
			for (uint32 i = segment.first; i < segment.last; i++)
				PutEntry(piece, folder, folder.entries[i]);
			CloseFolders(piece.columns[kTotals], &folder, segment.closes);
		}
		std::string stream = TakeStream(piece);
		PackStream(text, stream);
		return;
	}
	// Along with the walk, the segments come as far as the walk has read,
	// which depends on the threads' timing: the piece goes on until it is
	// about as large as one made after the walk, ending after the entry
	// that makes it so, whatever segments it came in.
	PieceColumns& piece = fAlong->piece;
	if (!fAlong->totals.Begun())
		fAlong->totals.Begin(fTree);
	for (const Segment& segment : segments) {
		const ListedFolder& folder = *segment.folder;
		for (uint32 i = segment.first; i < segment.last; i++) {
			PutEntry(piece, folder, folder.entries[i]);
			if (piece.Bytes() >= kPieceBytes)
				fAlong->packer.Add(TakeStream(piece), text);
		}
		CloseFolders(piece.columns[kTotals], &folder, segment.closes);
	}
	fAlong->packer.Add(std::string(), text);
}

class PageForm : public ListingForm {
public:
	PageForm(const ListedTree& tree, const ListingHeader& settings, bool alongTheWalk,
		int32 packers) :
		fTree(tree),
		fSettings(settings),
		fAlong(alongTheWalk ? std::make_unique<AlongTheWalk>(packers) : nullptr),
		fFormatter(tree, fAlong.get())
	{
	}

	std::string Head() const override;
	const RecordFormatter& Records() const override { return fFormatter; }
	std::string Tail(const ListingCounts& counts) const override;

private:
	const ListedTree& fTree;
	ListingHeader fSettings;
	std::unique_ptr<AlongTheWalk> fAlong;
	PageFormatter fFormatter;
};

std::string PageForm::Head() const
{
	return PageHead("foldtally-list", HeaderJson(fTree, fSettings));
}

std::string PageForm::Tail(const ListingCounts& counts) const
{
	std::string json = "{\"entries\":";
	AppendJsonNumber(json, counts.folders + counts.files + counts.links);
	AppendJsonInteger(json, "folders", counts.folders);
	AppendJsonInteger(json, "files", counts.files - counts.others);
	AppendJsonInteger(json, "links", counts.links);
	AppendJsonInteger(json, "others", counts.others);
	AppendJsonInteger(json, "skipped", counts.skipped);
	EntryTotals root {fTree.root->totalSize, fTree.root->totalDisk};
	// Along with the walk, the last piece is still to make.
	PieceText last;
	if (fAlong != nullptr) {
		if (!fAlong->totals.Begun())
			fAlong->totals.Begin(fTree);
		root = fAlong->totals.Root();
		fAlong->packer.Add(TakeStream(fAlong->piece), last);
		fAlong->packer.Finish(last);
	}
	// Unsigned, as the totals are.
	json += ",\"total_size\":";
	AppendJsonNumber(json, root.size);
	json += ",\"total_disk\":";
	AppendJsonNumber(json, root.disk);
	json += '}';
	return std::string(last.Data() == nullptr ? "" : last.Data(), last.Size())
		+ PageTail(ForScriptElement(std::move(json)));
}

} // namespace

std::string PageHead(std::string_view program, std::string_view headerJson)
{
	std::string head =
		"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
		"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src '";
	head += kViewerScriptHash;
	head += "' 'self'; style-src '";
	head += kViewerStyleHash;
	head += "'\">\n"
			"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
			"<meta name=\"generator\" content=\"";
	head += program;
	head += " " FOLDTALLY_VERSION "\">\n"
			"<title>Listing</title>\n<style>";
	head += kViewerStyle;
	head += "</style>\n<script>";
	head += kViewerScript;
	head += "</script>\n</head>\n<body>\n"
			"<script type=\"application/json\" id=\"ft-header\">";
	head += headerJson;
	head += "</script>\n";
	return head;
}

std::string PageTail(std::string_view totalsJson)
{
	std::string tail = "<script type=\"application/json\" id=\"ft-totals\">";
	tail += totalsJson;
	tail += "</script>\n<noscript>This page is shown by its script, which the browser does not "
			"run.</noscript>\n</body>\n</html>\n";
	return tail;
}

std::string ForScriptElement(std::string json)
{
	std::string safe;
	safe.reserve(json.size());
	for (char c : json) {
		switch (c) {
			case '<':
				safe += "\\u003c";
				break;
			case '>':
				safe += "\\u003e";
				break;
			case '&':
				safe += "\\u0026";
				break;
			default:
				safe += c;
		}
	}
	return safe;
}

std::unique_ptr<ListingForm> MakeHtmlPageForm(const ListedTree& tree, const ListingHeader& settings,
	bool alongTheWalk, int32 packers)
{
	return std::make_unique<PageForm>(tree, settings, alongTheWalk, packers);
}

std::string PageDataFolderOf(const std::string& pagePath)
{
	for (std::string_view suffix : {".html", ".htm"}) {
		if (pagePath.size() > suffix.size()
			&& pagePath.compare(pagePath.size() - suffix.size(), suffix.size(), suffix) == 0
			&& pagePath[pagePath.size() - suffix.size() - 1] != '/')
			return pagePath.substr(0, pagePath.size() - suffix.size()) + ".data";
	}
	return pagePath + ".data";
}

struct PageDataSplitter::DataFile {
	BPrivate::OutputFile file;
	std::string name;
};

PageDataSplitter::PageDataSplitter(ListingSink& page, std::string folderPath,
	std::string folderName, uint64 splitBytes) :
	fPage(page),
	fFolderPath(std::move(folderPath)),
	fFolderName(std::move(folderName)),
	fSplitBytes(splitBytes)
{
}

PageDataSplitter::~PageDataSplitter() = default;

status_t PageDataSplitter::Append(const char* data, size_t length)
{
	fPending.append(data, length);
	constexpr size_t kOpenLength = sizeof kOpen - 1;
	constexpr size_t kCloseLength = sizeof kClose - 1;
	size_t at = 0;
	status_t status = B_OK;
	while (status == B_OK && at < fPending.size()) {
		std::string_view rest(fPending.data() + at, fPending.size() - at);
		if (rest.substr(0, kOpenLength) == std::string_view(kOpen, kOpenLength)) {
			size_t end = rest.find(kClose, kOpenLength);
			if (end == std::string_view::npos)
				break;
			status = Piece(rest.substr(0, end + kCloseLength));
			at += end + kCloseLength;
			continue;
		}
		// The bytes up to the next piece, or all but what could be the
		// start of one.
		size_t next = rest.find(kOpen);
		size_t take = next;
		if (next == std::string_view::npos) {
			take = rest.size() > kOpenLength ? rest.size() - kOpenLength : 0;
			size_t lt = rest.find('<', take);
			if (lt == std::string_view::npos)
				take = rest.size();
			else
				take = lt;
			if (take == 0)
				break;
		}
		status = Pass(rest.substr(0, take));
		at += take;
	}
	fPending.erase(0, at);
	return status;
}

status_t PageDataSplitter::Pass(std::string_view bytes)
{
	if (fSplitting && !fListed) {
		// The list of the data files goes before what follows the pieces
		// (the totals), for the viewer to load them in order.
		std::string json = "[";
		for (size_t i = 0; i < fFiles.size(); i++) {
			if (i > 0)
				json += ',';
			AppendJsonString(json, fFolderName + "/" + fFiles[i]->name, JsonBytes::kReplaceInvalid);
		}
		json += ']';
		std::string list = "<script type=\"application/json\" id=\"ft-parts\">";
		list += ForScriptElement(std::move(json));
		list += kClose;
		if (status_t status = fPage.Append(list); status != B_OK)
			return status;
		fListed = true;
	}
	return fPage.Append(bytes.data(), bytes.size());
}

status_t PageDataSplitter::StartFile()
{
	if (fFiles.empty()) {
		BEntry folder(fFolderPath.c_str());
		fMadeFolder = !folder.Exists();
		if (status_t status = create_directory(fFolderPath.c_str(), 0777); status != B_OK) {
			fFailedPath = fFolderPath;
			return status;
		}
	}
	auto file = std::make_unique<DataFile>();
	file->name = std::to_string(fFiles.size() + 1) + ".js";
	std::string path = fFolderPath + "/" + file->name;
	if (status_t status = file->file.Open(path.c_str()); status != B_OK) {
		fFailedPath = path;
		return status;
	}
	fFiles.push_back(std::move(file));
	fInFile = 0;
	return B_OK;
}

status_t PageDataSplitter::Piece(std::string_view element)
{
	constexpr size_t kOpenLength = sizeof kOpen - 1;
	constexpr size_t kCloseLength = sizeof kClose - 1;
	if (!fSplitting && fInPage + element.size() <= fSplitBytes) {
		fInPage += element.size();
		return fPage.Append(element.data(), element.size());
	}
	fSplitting = true;
	// In a data file: a call that hands the piece's base64 to the viewer.
	std::string_view base64 =
		element.substr(kOpenLength, element.size() - kOpenLength - kCloseLength);
	std::string line = "foldtallyPieces.push(\"";
	line += base64;
	line += "\");\n";
	if (fFiles.empty() || (fInFile > 0 && fInFile + line.size() > fSplitBytes)) {
		if (status_t status = StartFile(); status != B_OK)
			return status;
	}
	fInFile += line.size();
	status_t status = fFiles.back()->file.Write(line.data(), line.size());
	if (status != B_OK)
		fFailedPath = fFolderPath + "/" + fFiles.back()->name;
	return status;
}

status_t PageDataSplitter::Commit()
{
	if (!fPending.empty()) {
		std::string rest = std::move(fPending);
		fPending.clear();
		if (status_t status = Pass(rest); status != B_OK)
			return status;
	}
	for (auto& file : fFiles) {
		if (status_t status = file->file.Commit(); status != B_OK) {
			fFailedPath = fFolderPath + "/" + file->name;
			return status;
		}
	}
	return B_OK;
}

void PageDataSplitter::Abandon()
{
	for (auto& file : fFiles)
		file->file.Abandon();
	if (fMadeFolder) {
		BEntry folder(fFolderPath.c_str());
		folder.Remove();
	}
}
