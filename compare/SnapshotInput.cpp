#include "SnapshotInput.h"

#include <Entry.h>
#include <File.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <vector>
#include <memory>
#include <optional>

#include "EntryRuns.h"
#include "JsonLinesReader.h"
#include "QuotedText.h"
#include "TextListingReader.h"
#include "Workers.h"

namespace {

// Large enough that reading costs few calls, small enough that a listing
// much larger than memory still streams.
constexpr size_t kChunkSize = 4 << 20;
// What a JSON Lines listing is read in at a time, its lines parsed side by
// side.
constexpr size_t kBlockSize = 32 << 20;
// Enough of a file's start to tell the JSON Lines form.
constexpr size_t kRecordStartLength = 16;
// How much of a file is read at a time for a JSON Lines header, and how
// long a header may be (its globs make it longer).
constexpr size_t kHeaderPeek = 1 << 16;
constexpr size_t kMostHeader = 16 << 20;
constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
// How the CSV form starts: its byte-order mark and header.
constexpr std::string_view kCsvStart = "\xef\xbb\xbfpath,type,size,disk,mtime,";

// ncdu's export: a JSON array whose first items are its major and minor
// version, then an object naming the program that wrote it.
bool LooksLikeNcduExport(std::string_view start)
{
	size_t at = start.find_first_not_of(" \t\r\n");
	if (at == std::string_view::npos || start[at] != '[')
		return false;
	start.remove_prefix(at + 1);
	at = start.find_first_not_of(" \t\r\n");
	return at != std::string_view::npos && start[at] >= '0' && start[at] <= '9';
}

// Feeds a listing's lines, a chunk at a time, to the reader its first bytes
// call for. A line split between chunks is carried over.
class ListingParser {
public:
	explicit ListingParser(Snapshot& snapshot, EntrySink* sink = nullptr) :
		fSnapshot(snapshot),
		fSink(sink)
	{
	}

	// False when the listing cannot be read; Problem() says why.
	bool Feed(std::string_view bytes)
	{
		if (!fKind.has_value()) {
			if (!Start(bytes))
				return false;
			// A byte-order mark says nothing a listing needs.
			if (bytes.starts_with(kByteOrderMark) && fKind == InputKind::kJsonLines)
				bytes.remove_prefix(kByteOrderMark.size());
		}
		// A text listing holds names and tabs; a NUL byte says the file is
		// something else (an image, an archive) that would read as nonsense.
		if (fText != nullptr && memchr(bytes.data(), '\0', bytes.size()) != nullptr) {
			fProblem = "not a listing: it holds NUL bytes";
			return false;
		}
		size_t at = 0;
		if (!fCarry.empty()) {
			const void* end = memchr(bytes.data(), '\n', bytes.size());
			if (end == nullptr) {
				fCarry.append(bytes);
				return true;
			}
			size_t length = static_cast<const char*>(end) - bytes.data();
			fCarry.append(bytes.substr(0, length));
			if (!Line(fCarry))
				return false;
			fCarry.clear();
			at = length + 1;
		}
		while (at < bytes.size()) {
			const void* end = memchr(bytes.data() + at, '\n', bytes.size() - at);
			if (end == nullptr) {
				fCarry.assign(bytes.substr(at));
				return true;
			}
			size_t length = static_cast<const char*>(end) - (bytes.data() + at);
			if (!Line(bytes.substr(at, length)))
				return false;
			at += length + 1;
		}
		return true;
	}

	bool Finish()
	{
		if (!fKind.has_value() && !Start(""))
			return false;
		if (!fCarry.empty() && !Line(fCarry))
			return false;
		if (fJson != nullptr && !fJson->Finish()) {
			fProblem = fJson->Problem();
			return false;
		}
		if (fText != nullptr && !fText->Finish()) {
			fProblem = fText->Problem();
			return false;
		}
		return true;
	}

	const std::string& Problem() const { return fProblem; }

private:
	bool Start(std::string_view bytes)
	{
		if (bytes.starts_with(kByteOrderMark) && LooksLikeJsonLines(bytes.substr(3)))
			bytes.remove_prefix(kByteOrderMark.size());
		if (LooksLikeJsonLines(bytes)) {
			fKind = InputKind::kJsonLines;
			fJson = std::make_unique<JsonLinesReader>(fSnapshot, fSink);
			return true;
		}
		if (LooksLikeNcduExport(bytes)) {
			fProblem = "not a listing to compare: ncdu's export form, which ncdu -f reads "
					   "(compare the JSON Lines form, --format=jsonl)";
			return false;
		}
		if (bytes.starts_with(kCsvStart)) {
			fProblem = "not a listing to compare: the CSV form, for spreadsheets "
					   "(compare the JSON Lines form, --format=jsonl)";
			return false;
		}
		fKind = InputKind::kText;
		fText = std::make_unique<TextListingReader>(fSnapshot, fSink);
		return true;
	}

	bool Line(std::string_view line)
	{
		if (fText != nullptr) {
			if (fText->ReadLine(line))
				return true;
			fProblem = fText->Problem();
			return false;
		}
		if (fJson->ReadLine(line))
			return true;
		fProblem = fJson->Problem();
		return false;
	}

	Snapshot& fSnapshot;
	EntrySink* fSink;
	std::optional<InputKind> fKind;
	std::unique_ptr<JsonLinesReader> fJson;
	std::unique_ptr<TextListingReader> fText;
	std::string fCarry;
	std::string fProblem;
};

// A large listing in the JSON Lines form is read a block at a time, each
// block's lines split among the threads, each part parsed into a snapshot
// of its own and appended in order: the parsing is most of the work, and
// the block keeps the memory to a little more than the snapshot.
class ParallelJsonLines {
public:
	// What the listing says of itself into `facts`, its entries into
	// `runs`, each part's batches sorted on its thread.
	ParallelJsonLines(Snapshot& facts, int32 threads, EntryRuns& runs) :
		fThreads(threads),
		fRuns(runs),
		fHeader(facts)
	{
	}

	// The whole lines of `bytes`, in order; false with Problem() on a line
	// that is no record.
	bool Parse(std::string_view bytes)
	{
		if (fLine == 0) {
			// The header, which says what the listing covers, first.
			size_t end = bytes.find('\n');
			if (!fHeader.ReadLine(bytes.substr(0, end)))
				return Fail(fHeader.Problem());
			fLine = 1;
			if (end == std::string_view::npos)
				return true;
			bytes.remove_prefix(end + 1);
		}
		size_t pieces = std::max<size_t>(1, std::min<size_t>(fThreads, bytes.size() / kLeastPiece));
		struct Part {
			std::string_view text;
			Snapshot snapshot;
			RecordBatch spare;
			std::unique_ptr<BatchSink> batches;
			std::unique_ptr<JsonLinesReader> reader;
			bool failed = false;
		};
		std::vector<Part> parts(pieces);
		size_t start = 0;
		for (size_t piece = 0; piece < pieces; piece++) {
			size_t end = piece + 1 == pieces ? bytes.size() : bytes.size() * (piece + 1) / pieces;
			if (end < bytes.size()) {
				size_t lineEnd = bytes.find('\n', std::max(end, start));
				end = lineEnd == std::string_view::npos ? bytes.size() : lineEnd + 1;
			}
			Part& part = parts[piece];
			part.text = bytes.substr(start, end - start);
			part.spare = fRuns.SpareBatch();
			start = end;
		}
		std::atomic<size_t> next {0};
		// What a thread could not do (memory exhausted) is thrown again
		// here, once they are done.
		std::vector<std::exception_ptr> errors(pieces);
		auto work = [&](int32) {
			for (size_t index = next++; index < pieces; index = next++) {
				Part& part = parts[index];
				try {
					part.batches =
						std::make_unique<BatchSink>(fRuns.BatchBytes(), std::move(part.spare));
					part.reader = std::make_unique<JsonLinesReader>(part.snapshot,
						JsonLinesReader::Continuing {}, part.batches.get());
					std::string_view text = part.text;
					while (!text.empty() && !part.failed) {
						size_t end = text.find('\n');
						part.failed = !part.reader->ReadLine(text.substr(0, end));
						text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
					}
					if (!part.failed)
						part.batches->Sort();
				} catch (...) {
					errors[index] = std::current_exception();
				}
			}
		};
		// Meanwhile the batches of the blocks before that passed the budget
		// go to the file.
		std::exception_ptr writeError;
		auto write = [&] {
			try {
				fRuns.WritePending();
			} catch (...) {
				writeError = std::current_exception();
			}
		};
		if (RunOnWorkers(static_cast<int32>(pieces), false, work, write) != B_OK || next < pieces)
			work(0);
		if (writeError)
			std::rethrow_exception(writeError);
		for (const std::exception_ptr& error : errors) {
			if (error)
				std::rethrow_exception(error);
		}
		// The parts in order: each one's lines follow the last one's.
		for (Part& part : parts) {
			part.reader->SetFirstLine(fLine + 1);
			if (part.failed)
				return Fail(part.reader->Problem());
			if (fSummarySeen && part.reader->Line() > 0)
				return Fail("line " + std::to_string(fLine + 1) + ": a record after the summary");
			fSummarySeen = fSummarySeen || part.reader->SummarySeen();
			fLine += part.reader->Line();
			fRuns.TakeBatches(std::move(part.batches->batches));
		}
		return true;
	}

	bool Finish()
	{
		if (fLine == 0)
			return Fail("no header");
		if (!fSummarySeen)
			return Fail("no summary: the listing was not finished");
		return true;
	}

	const std::string& Problem() const { return fProblem; }

private:
	// A part smaller than this is not worth a thread.
	static constexpr size_t kLeastPiece = 1 << 20;

	bool Fail(const std::string& problem)
	{
		fProblem = problem;
		return false;
	}

	int32 fThreads;
	EntryRuns& fRuns;
	JsonLinesReader fHeader;
	int64 fLine = 0;
	bool fSummarySeen = false;
	std::string fProblem;
};

// The next bytes of the file read into a block, after those it holds.
struct Block {
	std::vector<char> bytes;
	size_t filled = 0;
	bool end = false;
	ssize_t failure = 0;

	void Fill(SideInput& input)
	{
		if (bytes.size() - filled < kChunkSize)
			bytes.resize(filled + kBlockSize);
		ssize_t length = input.ReadMore(bytes.data() + filled, bytes.size() - filled);
		if (length < 0)
			failure = length;
		else if (length == 0)
			end = true;
		else
			filled += static_cast<size_t>(length);
	}
};

// A block is parsed while the next one is read, on a thread of its own.
status_t ReadJsonLinesFile(SideInput& input, int32 threads, Snapshot* facts, EntryRuns& runs,
	std::string* problem)
{
	ParallelJsonLines parser(*facts, threads, runs);
	Block blocks[2];
	blocks[0].Fill(input);
	for (int32 current = 0;; current = 1 - current) {
		Block& block = blocks[current];
		Block& next = blocks[1 - current];
		if (block.failure < 0) {
			*problem = status_text(static_cast<status_t>(block.failure));
			return static_cast<status_t>(block.failure);
		}
		// The whole lines, and the rest for the next block.
		std::string_view bytes(block.bytes.data(), block.filled);
		size_t whole = block.filled;
		if (!block.end) {
			size_t lastLine = bytes.rfind('\n');
			whole = lastLine == std::string_view::npos ? 0 : lastLine + 1;
		}
		next.filled = block.filled - whole;
		if (next.bytes.size() < next.filled)
			next.bytes.resize(next.filled + kBlockSize);
		if (next.filled > 0)
			memcpy(next.bytes.data(), block.bytes.data() + whole, next.filled);
		// What a thread could not do (memory exhausted) is thrown again
		// here, once both are done.
		std::exception_ptr errors[2];
		bool read = false;
		bool parsed = true;
		auto readNext = [&](int32) {
			try {
				next.Fill(input);
				read = true;
			} catch (...) {
				errors[0] = std::current_exception();
			}
		};
		auto parse = [&] {
			try {
				parsed = whole == 0 || parser.Parse(bytes.substr(0, whole));
			} catch (...) {
				errors[1] = std::current_exception();
			}
		};
		if (block.end)
			parse();
		else if (RunOnWorkers(1, false, readNext, parse) != B_OK || !read)
			readNext(0);
		for (const std::exception_ptr& error : errors) {
			if (error)
				std::rethrow_exception(error);
		}
		if (!parsed) {
			*problem = parser.Problem();
			return B_BAD_VALUE;
		}
		if (block.end)
			break;
	}
	if (!parser.Finish()) {
		*problem = parser.Problem();
		return B_BAD_VALUE;
	}
	return B_OK;
}

status_t ReadListingFile(SideInput& input, int32 threads, Snapshot* facts, EntryRuns& runs,
	std::string* problem)
{
	if (threads > 1 && input.IsJsonLines())
		return ReadJsonLinesFile(input, threads, facts, runs, problem);
	ListingParser parser(*facts, &runs);
	std::unique_ptr<char[]> buffer(new char[kChunkSize]);
	while (true) {
		ssize_t length = input.ReadMore(buffer.get(), kChunkSize);
		if (length < 0) {
			*problem = status_text(static_cast<status_t>(length));
			return static_cast<status_t>(length);
		}
		if (length == 0)
			break;
		if (!parser.Feed(std::string_view(buffer.get(), static_cast<size_t>(length)))) {
			*problem = parser.Problem();
			return B_BAD_VALUE;
		}
	}
	if (!parser.Finish()) {
		*problem = parser.Problem();
		return B_BAD_VALUE;
	}
	return B_OK;
}

// A path listed twice: one of the two would be taken for gone, or for a
// change, while both sides hold it. And entries below a folder the listing
// never names, which no listing writes.
status_t CheckRepeats(const Snapshot& snapshot, std::string* problem)
{
	if (!snapshot.RepeatedPath().empty()) {
		*problem =
			"not a listing: " + QuotedForMessage(snapshot.RepeatedPath()) + " is listed twice";
		return B_BAD_VALUE;
	}
	if (!snapshot.PathWithoutFolder().empty()) {
		*problem = "not a listing: the folder " + QuotedForMessage(snapshot.PathWithoutFolder())
			+ " is not listed, only what it holds";
		return B_BAD_VALUE;
	}
	return B_OK;
}

} // namespace

status_t ReadListingText(std::string_view bytes, Snapshot* snapshot, std::string* problem)
{
	ListingParser parser(*snapshot);
	if (!parser.Feed(bytes) || !parser.Finish()) {
		*problem = parser.Problem();
		return B_BAD_VALUE;
	}
	snapshot->SortByPath();
	return CheckRepeats(*snapshot, problem);
}

SideInput::SideInput() = default;
SideInput::~SideInput() = default;

status_t SideInput::Open(const std::string& path, std::string* problem)
{
	fPath = path;
	fFile = std::make_unique<BFile>(path.c_str(), B_READ_ONLY);
	status_t status = fFile->InitCheck();
	if (status == B_OK) {
		struct stat info {};
		if (fFile->GetStat(&info) == B_OK) {
			fDevice = info.st_dev;
			fInode = info.st_ino;
			fHasIdentity = S_ISREG(info.st_mode);
		}
		return ReadStart(problem);
	}
	fFile.reset();
	// A folder, or one that cannot be opened to be read but may still be
	// listed as far as it can be (its entries then fail each).
	BEntry entry;
	if (status == B_IS_A_DIRECTORY
		|| (entry.SetTo(path.c_str(), true) == B_OK && entry.IsDirectory())) {
		fIsFolder = true;
		return B_OK;
	}
	*problem = status_text(status);
	return status;
}

// The first bytes, read once: enough to tell the form and, in the JSON
// Lines form, to hold the whole header.
status_t SideInput::ReadStart(std::string* problem)
{
	while (fStart.find('\n') == std::string::npos && fStart.size() < kMostHeader) {
		size_t had = fStart.size();
		fStart.resize(had + kHeaderPeek);
		ssize_t length = fFile->Read(fStart.data() + had, kHeaderPeek);
		if (length < 0) {
			fStart.resize(had);
			*problem = status_text(static_cast<status_t>(length));
			return static_cast<status_t>(length);
		}
		fStart.resize(had + static_cast<size_t>(length));
		if (length == 0)
			break;
	}
	// A byte-order mark says nothing a listing needs.
	if (std::string_view(fStart).starts_with(kByteOrderMark)
		&& LooksLikeJsonLines(std::string_view(fStart).substr(kByteOrderMark.size())))
		fStart.erase(0, kByteOrderMark.size());
	fIsJsonLines = LooksLikeJsonLines(fStart);
	return B_OK;
}

ssize_t SideInput::ReadMore(char* buffer, size_t size)
{
	if (fStartTaken < fStart.size()) {
		size_t length = std::min(size, fStart.size() - fStartTaken);
		memcpy(buffer, fStart.data() + fStartTaken, length);
		fStartTaken += length;
		if (fStartTaken == fStart.size())
			fStart = std::string();
		if (length == size)
			return static_cast<ssize_t>(length);
		ssize_t more = fFile->Read(buffer + length, size - length);
		return more < 0 ? more : static_cast<ssize_t>(length) + more;
	}
	return fFile->Read(buffer, size);
}

bool SideInput::Coverage(SnapshotCoverage* coverage) const
{
	if (!fIsJsonLines)
		return false;
	size_t end = fStart.find('\n');
	if (end == std::string::npos)
		return false;
	Snapshot header;
	JsonLinesReader reader(header);
	if (!reader.ReadLine(std::string_view(fStart).substr(0, end)))
		return false;
	*coverage = header.coverage;
	return true;
}

bool SideInput::Identity(uint64* device, uint64* inode) const
{
	if (!fHasIdentity)
		return false;
	*device = fDevice;
	*inode = fInode;
	return true;
}

status_t SideInput::Read(int32 threads, const SnapshotCoverage* like, const std::string& label,
	std::unique_ptr<SideEntries>* side, std::string* problem)
{
	auto runs = std::make_unique<EntryRuns>();
	runs->facts.label = label;
	status_t status = fIsFolder
		? ReadFolderEntries(fPath, threads, like, &runs->facts, runs.get(), problem)
		: ReadListingFile(*this, threads, &runs->facts, *runs, problem);
	fFile.reset();
	if (status == B_OK && runs->Finish() != B_OK) {
		*problem = runs->Problem();
		status = B_ERROR;
	}
	if (status != B_OK)
		return status;
	*side = std::move(runs);
	return B_OK;
}
