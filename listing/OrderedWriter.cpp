#include "OrderedWriter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "Workers.h"

ListingSink::~ListingSink() = default;

StringSink::StringSink(std::string& text) :
	fText(text)
{
}

status_t StringSink::Append(const char* data, size_t length)
{
	fText.append(data, length);
	return B_OK;
}

RecordFormatter::~RecordFormatter() = default;

bool IsSkipped(const ListedFolder* folder)
{
	return folder->status != B_OK || folder->lookStatus != B_OK;
}

status_t SkipReason(const ListedFolder* folder)
{
	return folder->status != B_OK ? folder->status : folder->lookStatus;
}

namespace {

// About this many bytes a piece: large enough that a thread works a while
// on each, small enough that the pieces in flight stay small.
constexpr size_t kPieceBytes = 512 * 1024;
// Pieces made ahead of the one being written, for each thread. One keeps the
// one writer fed (there are as many makers as processors) and keeps the
// memory in flight, which is paged in fresh, to half what two would.
constexpr size_t kPiecesAheadPerThread = 1;
constexpr auto kTickInterval = std::chrono::milliseconds(100);

struct Piece {
	std::vector<Segment> segments;
	size_t estimatedBytes = 0;
	std::string text;
	std::vector<std::pair<const ListedFolder*, status_t>> skipped;
	ListingCounts counts;
	bool ready = false;
};

void Count(const ListedFolder& folder, const ListedEntry& entry, Piece& piece)
{
	switch (entry.kind) {
		case EntryKind::kDirectory:
			piece.counts.folders++;
			break;
		case EntryKind::kLink:
			piece.counts.links++;
			break;
		case EntryKind::kFile:
			piece.counts.files++;
			break;
		default:
			piece.counts.files++;
			piece.counts.others++;
			break;
	}
	(void)folder;
	if (entry.folder != nullptr && IsSkipped(entry.folder)) {
		piece.skipped.emplace_back(entry.folder, SkipReason(entry.folder));
		piece.counts.skipped++;
	}
}

class OrderedWriter {
public:
	OrderedWriter(const ListedTree& tree, const RecordFormatter& formatter, ListingSink& sink,
		const WriterHooks& hooks) :
		fTree(tree),
		fFormatter(formatter),
		fSink(sink),
		fHooks(hooks)
	{
	}

	status_t Write(int32 threads, ListingCounts* counts);

private:
	void CutIntoPieces();
	void MakePieces();
	void MakePiece(Piece& piece);
	void MakePieceUnlessStopped(Piece& piece);
	std::string TakeBuffer();
	void GiveBackBuffer(std::string&& buffer);
	status_t WritePieces(ListingCounts* counts);
	bool ShouldStop() const;
	void Fail(status_t status);

	const ListedTree& fTree;
	const RecordFormatter& fFormatter;
	ListingSink& fSink;
	const WriterHooks& fHooks;

	std::vector<std::unique_ptr<Piece>> fPieces;
	std::mutex fLock;
	std::condition_variable fChanged;
	std::atomic<size_t> fNextToMake {0};
	size_t fWritten = 0;
	size_t fAhead = 0;
	std::atomic<status_t> fFailure {B_OK};
	bool fFinished = false;
	// The texts of pieces already written, kept for the next pieces: memory
	// that stays mapped costs nothing to fill again.
	std::mutex fBuffersLock;
	std::vector<std::string> fBuffers;
};

std::string OrderedWriter::TakeBuffer()
{
	std::lock_guard guard(fBuffersLock);
	if (fBuffers.empty())
		return std::string();
	std::string buffer = std::move(fBuffers.back());
	fBuffers.pop_back();
	buffer.clear();
	return buffer;
}

void OrderedWriter::GiveBackBuffer(std::string&& buffer)
{
	std::lock_guard guard(fBuffersLock);
	fBuffers.push_back(std::move(buffer));
}

// Cuts the listing, in its order, into pieces of about kPieceBytes.
void OrderedWriter::CutIntoPieces()
{
	auto piece = std::make_unique<Piece>();
	std::vector<std::pair<const ListedFolder*, uint32>> stack {{fTree.root, 0}};
	while (!stack.empty()) {
		const ListedFolder* folder = stack.back().first;
		uint32 first = stack.back().second;
		uint32 next = first;
		const ListedFolder* below = nullptr;
		while (next < folder->entries.size() && below == nullptr) {
			const ListedEntry& entry = folder->entries[next++];
			piece->estimatedBytes += fFormatter.EstimateBytes(*folder, entry);
			if (entry.folder != nullptr && !entry.folder->entries.empty())
				below = entry.folder;
			if (piece->estimatedBytes >= kPieceBytes) {
				piece->segments.push_back({folder, first, next});
				fPieces.push_back(std::move(piece));
				piece = std::make_unique<Piece>();
				first = next;
			}
		}
		if (next > first)
			piece->segments.push_back({folder, first, next});
		if (below != nullptr) {
			stack.back().second = next;
			stack.emplace_back(below, 0);
			continue;
		}
		stack.pop_back();
		if (stack.empty())
			break;
		// The folder ends here: after its last run, or after nothing in a
		// piece just begun.
		if (piece->segments.empty())
			piece->segments.push_back({folder, next, next});
		piece->segments.back().closes++;
	}
	if (!piece->segments.empty())
		fPieces.push_back(std::move(piece));
}

bool OrderedWriter::ShouldStop() const
{
	return fFailure.load() != B_OK || (fHooks.cancel != nullptr && fHooks.cancel->IsCanceled());
}

// The first failure is the one the listing reports.
void OrderedWriter::Fail(status_t status)
{
	status_t none = B_OK;
	fFailure.compare_exchange_strong(none, status);
}

void OrderedWriter::MakePiece(Piece& piece)
{
	piece.text = TakeBuffer();
	piece.text.reserve(piece.estimatedBytes + piece.estimatedBytes / 8);
	fFormatter.AppendPiece(piece.text, piece.segments);
	ForEachKeptEntry(
		piece.segments, [](const ListedFolder&) {},
		[&](const ListedFolder& folder, const ListedEntry& entry) { Count(folder, entry, piece); });
}

// Makes the piece, unless the listing stops; running out of memory stops
// it.
void OrderedWriter::MakePieceUnlessStopped(Piece& piece)
{
	if (ShouldStop())
		return;
	try {
		MakePiece(piece);
	} catch (const std::bad_alloc&) {
		Fail(B_NO_MEMORY);
	}
}

void OrderedWriter::MakePieces()
{
	for (;;) {
		size_t index = fNextToMake.fetch_add(1);
		if (index >= fPieces.size())
			return;
		{
			// Keep within a few pieces of the writer, so that the bytes in
			// flight stay few.
			std::unique_lock guard(fLock);
			fChanged.wait(guard, [&] { return index < fWritten + fAhead || fFinished; });
			if (fFinished)
				return;
		}
		Piece& piece = *fPieces[index];
		MakePieceUnlessStopped(piece);
		std::lock_guard guard(fLock);
		piece.ready = true;
		fChanged.notify_all();
	}
}

status_t OrderedWriter::WritePieces(ListingCounts* counts)
{
	for (size_t index = 0; index < fPieces.size(); index++) {
		Piece& piece = *fPieces[index];
		// A piece that no worker took yet (there may be none) is made here.
		size_t unclaimed = index;
		if (fNextToMake.compare_exchange_strong(unclaimed, index + 1)) {
			MakePieceUnlessStopped(piece);
			piece.ready = true;
		}
		{
			std::unique_lock guard(fLock);
			while (!piece.ready) {
				if (fChanged.wait_for(guard, kTickInterval) == std::cv_status::timeout
					&& fHooks.tick) {
					guard.unlock();
					fHooks.tick();
					guard.lock();
				}
			}
		}
		if (ShouldStop())
			break;
		for (const auto& [folder, reason] : piece.skipped) {
			if (fHooks.folderSkipped)
				fHooks.folderSkipped(fTree.PathOf(folder), reason);
		}
		status_t status = fSink.Append(piece.text.data(), piece.text.size());
		if (status != B_OK) {
			Fail(status);
			break;
		}
		if (counts != nullptr) {
			counts->folders += piece.counts.folders;
			counts->files += piece.counts.files;
			counts->links += piece.counts.links;
			counts->others += piece.counts.others;
			counts->skipped += piece.counts.skipped;
		}
		GiveBackBuffer(std::move(piece.text));
		std::lock_guard guard(fLock);
		fWritten = index + 1;
		fChanged.notify_all();
	}
	std::lock_guard guard(fLock);
	fFinished = true;
	fChanged.notify_all();
	if (fFailure.load() != B_OK)
		return fFailure.load();
	if (fHooks.cancel != nullptr && fHooks.cancel->IsCanceled())
		return B_CANCELED;
	return B_OK;
}

status_t OrderedWriter::Write(int32 threads, ListingCounts* counts)
{
	if (fTree.root == nullptr)
		return B_OK;
	if (IsSkipped(fTree.root)) {
		if (fHooks.folderSkipped)
			fHooks.folderSkipped(fTree.PathOf(fTree.root), SkipReason(fTree.root));
		if (counts != nullptr)
			counts->skipped++;
	}
	CutIntoPieces();
	if (fPieces.empty())
		return B_OK;
	int32 workers = static_cast<int32>(
		std::clamp<size_t>(fPieces.size(), 1, static_cast<size_t>(std::max(threads, 1))));
	fAhead = kPiecesAheadPerThread * static_cast<size_t>(workers);

	// The pieces are made on the workers while this thread hands them to
	// the sink; with no worker at all, it makes them itself.
	status_t written = B_OK;
	status_t status = RunOnWorkers(
		workers, false, [this](int32) { MakePieces(); }, [&] { written = WritePieces(counts); });
	if (status != B_OK)
		return status;
	return written;
}

} // namespace

status_t WriteRecords(const ListedTree& tree, const RecordFormatter& formatter, int32 threads,
	ListingSink& sink, const WriterHooks& hooks, ListingCounts* counts)
{
	OrderedWriter writer(tree, formatter, sink, hooks);
	return writer.Write(threads, counts);
}
