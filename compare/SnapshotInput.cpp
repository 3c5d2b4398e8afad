#include "SnapshotInput.h"

#include <Entry.h>
#include <File.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>
#include <memory>
#include <optional>

#include "JsonLinesReader.h"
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
// How much of a file is read for a JSON Lines header.
constexpr size_t kHeaderPeek = 1 << 16;

// Feeds a listing's lines, a chunk at a time, to the reader its first bytes
// call for. A line split between chunks is carried over.
class ListingParser {
public:
	explicit ListingParser(Snapshot& snapshot) :
		fSnapshot(snapshot)
	{
	}

	// False when the listing cannot be read; Problem() says why.
	bool Feed(std::string_view bytes)
	{
		if (!fKind.has_value())
			Start(bytes);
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
		if (!fKind.has_value())
			Start("");
		if (!fCarry.empty() && !Line(fCarry))
			return false;
		if (fJson != nullptr && !fJson->Finish()) {
			fProblem = fJson->Problem();
			return false;
		}
		if (fText != nullptr)
			fText->Finish();
		return true;
	}

	const std::string& Problem() const { return fProblem; }

private:
	void Start(std::string_view bytes)
	{
		if (LooksLikeJsonLines(bytes)) {
			fKind = InputKind::kJsonLines;
			fJson = std::make_unique<JsonLinesReader>(fSnapshot);
		} else {
			fKind = InputKind::kText;
			fText = std::make_unique<TextListingReader>(fSnapshot);
		}
	}

	bool Line(std::string_view line)
	{
		if (fText != nullptr) {
			fText->ReadLine(line);
			return true;
		}
		if (fJson->ReadLine(line))
			return true;
		fProblem = fJson->Problem();
		return false;
	}

	Snapshot& fSnapshot;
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
	ParallelJsonLines(Snapshot& snapshot, int32 threads) :
		fSnapshot(snapshot),
		fThreads(threads),
		fHeader(snapshot)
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
			start = end;
		}
		std::atomic<size_t> next {0};
		auto work = [&](int32) {
			for (size_t index = next++; index < pieces; index = next++) {
				Part& part = parts[index];
				part.reader = std::make_unique<JsonLinesReader>(part.snapshot,
					JsonLinesReader::Continuing {});
				std::string_view text = part.text;
				while (!text.empty() && !part.failed) {
					size_t end = text.find('\n');
					part.failed = !part.reader->ReadLine(text.substr(0, end));
					text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
				}
			}
		};
		if (RunOnWorkers(static_cast<int32>(pieces), false, work, nullptr) != B_OK || next < pieces)
			work(0);
		// The parts in order: each one's lines follow the last one's.
		for (Part& part : parts) {
			part.reader->SetFirstLine(fLine + 1);
			if (part.failed)
				return Fail(part.reader->Problem());
			if (fSummarySeen && part.reader->Line() > 0)
				return Fail("line " + std::to_string(fLine + 1) + ": a record after the summary");
			fSummarySeen = fSummarySeen || part.reader->SummarySeen();
			fLine += part.reader->Line();
			fSnapshot.Append(std::move(part.snapshot));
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

	Snapshot& fSnapshot;
	int32 fThreads;
	JsonLinesReader fHeader;
	int64 fLine = 0;
	bool fSummarySeen = false;
	std::string fProblem;
};

status_t ReadJsonLinesFile(BFile& file, int32 threads, Snapshot* snapshot, std::string* problem)
{
	ParallelJsonLines parser(*snapshot, threads);
	// The block, after what the last one left of a line.
	std::vector<char> buffer(kBlockSize);
	size_t carried = 0;
	off_t position = 0;
	while (true) {
		if (buffer.size() - carried < kChunkSize)
			buffer.resize(carried + kBlockSize);
		ssize_t length = file.ReadAt(position, buffer.data() + carried, buffer.size() - carried);
		if (length < 0) {
			*problem = status_text(static_cast<status_t>(length));
			return static_cast<status_t>(length);
		}
		position += length;
		size_t filled = carried + static_cast<size_t>(length);
		std::string_view bytes(buffer.data(), filled);
		size_t whole = length == 0 ? filled : bytes.rfind('\n') + 1;
		if (length > 0 && bytes.rfind('\n') == std::string_view::npos)
			whole = 0;
		if (whole > 0 && !parser.Parse(bytes.substr(0, whole))) {
			*problem = parser.Problem();
			return B_BAD_VALUE;
		}
		carried = filled - whole;
		memmove(buffer.data(), buffer.data() + whole, carried);
		if (length == 0)
			break;
	}
	if (!parser.Finish()) {
		*problem = parser.Problem();
		return B_BAD_VALUE;
	}
	return B_OK;
}

status_t ReadListingFile(const std::string& path, int32 threads, Snapshot* snapshot,
	std::string* problem)
{
	BFile file(path.c_str(), B_READ_ONLY);
	if (status_t status = file.InitCheck(); status != B_OK) {
		*problem = status_text(status);
		return status;
	}
	char start[kRecordStartLength];
	ssize_t startLength = file.ReadAt(0, start, sizeof(start));
	if (threads > 1 && startLength > 0
		&& LooksLikeJsonLines(std::string_view(start, static_cast<size_t>(startLength))))
		return ReadJsonLinesFile(file, threads, snapshot, problem);
	ListingParser parser(*snapshot);
	std::unique_ptr<char[]> buffer(new char[kChunkSize]);
	off_t position = 0;
	while (true) {
		ssize_t length = file.ReadAt(position, buffer.get(), kChunkSize);
		if (length < 0) {
			*problem = status_text(static_cast<status_t>(length));
			return static_cast<status_t>(length);
		}
		if (length == 0)
			break;
		position += length;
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

} // namespace

status_t ReadListingText(std::string_view bytes, Snapshot* snapshot, std::string* problem)
{
	ListingParser parser(*snapshot);
	if (!parser.Feed(bytes) || !parser.Finish()) {
		*problem = parser.Problem();
		return B_BAD_VALUE;
	}
	snapshot->SortByPath();
	return B_OK;
}

bool PeekCoverage(const std::string& path, SnapshotCoverage* coverage)
{
	BEntry entry(path.c_str(), true);
	if (entry.IsDirectory())
		return false;
	BFile file(path.c_str(), B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return false;
	// A header is a few hundred bytes; its globs may make it longer.
	std::string start(kHeaderPeek, '\0');
	ssize_t length = file.ReadAt(0, start.data(), start.size());
	if (length <= 0)
		return false;
	start.resize(static_cast<size_t>(length));
	size_t end = start.find('\n');
	if (end == std::string::npos || !LooksLikeJsonLines(start))
		return false;
	Snapshot header;
	JsonLinesReader reader(header);
	if (!reader.ReadLine(std::string_view(start).substr(0, end)))
		return false;
	*coverage = header.coverage;
	return true;
}

status_t ReadSnapshot(const std::string& path, int32 threads, const SnapshotCoverage* like,
	Snapshot* snapshot, std::string* problem)
{
	BEntry entry;
	status_t status = entry.SetTo(path.c_str(), true);
	if (status == B_OK && !entry.Exists())
		status = B_ENTRY_NOT_FOUND;
	if (status != B_OK) {
		*problem = status_text(status);
		return status;
	}
	status = entry.IsDirectory() ? ReadFolderSnapshot(path, threads, like, snapshot, problem)
								 : ReadListingFile(path, threads, snapshot, problem);
	if (status == B_OK)
		snapshot->SortByPath(threads);
	return status;
}
