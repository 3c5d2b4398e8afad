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

namespace {

// Slots for pieces beyond one for each maker: the piece being written and
// one made ahead of it.
constexpr size_t kSpareSlots = 2;
constexpr auto kTickInterval = std::chrono::milliseconds(100);

struct Piece {
	std::vector<Segment> segments;
	size_t estimatedBytes = 0;
	SkippedFolders skipped;
	ListingCounts counts;
	// Made (or given up for a stop); under the writer's lock.
	bool ready = false;
};

// Where pieces are made, piece i in slot i modulo the slots: the text's
// memory stays mapped from one piece to the next, so that after the first
// pieces no page is fresh.
struct Slot {
	PieceText text;
	// The writer waits here for the slot's piece to be made...
	std::condition_variable made;
	// ...and the maker of the slot's next piece for this one to be written.
	// Only one thread waits on each, so one is woken, never a herd.
	std::condition_variable written;
};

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

	status_t Write(int32 threads, ListingCounts& counts);

private:
	void CutIntoPieces();
	void MakePieces();
	void MakePiece(size_t index);
	void MakeAndMark(size_t index);
	bool ClaimFreePiece(size_t* index);
	void WaitUntilMade(size_t index);
	status_t WritePieces(ListingCounts& counts);
	bool ShouldStop() const;
	void Fail(status_t status);
	Slot& SlotOf(size_t index) { return fSlots[index % fSlots.size()]; }

	const ListedTree& fTree;
	const RecordFormatter& fFormatter;
	ListingSink& fSink;
	const WriterHooks& fHooks;

	std::vector<std::unique_ptr<Piece>> fPieces;
	std::vector<Slot> fSlots;
	std::mutex fLock;
	std::atomic<size_t> fNextToMake {0};
	// Pieces written; changed by the writer only, under the lock.
	size_t fWritten = 0;
	std::atomic<status_t> fFailure {B_OK};
	bool fFinished = false;
};

// Cuts the listing, in its order, into pieces of about kPieceBytes, and
// counts what each piece lists: the cut meets every entry anyway, and the
// folder below an entry is read here already.
void OrderedWriter::CutIntoPieces()
{
	RecordEstimate estimate = fFormatter.Estimate();
	auto piece = std::make_unique<Piece>();
	ListingPlace place {{fTree.root, 0}};
	PassThroughListing(
		place, [](const ListedEntry&) { return true; },
		[&](const ListedFolder& folder, const ListedEntry& entry) {
			piece->estimatedBytes += estimate.fixed
				+ estimate.perDepth * static_cast<size_t>(std::max(folder.depth, 0))
				+ estimate.perNameByte * entry.nameLength;
			CountEntry(entry, piece->counts, piece->skipped);
			return piece->estimatedBytes >= kPieceBytes;
		},
		[&](const ListedFolder& folder, uint32 first, uint32 last) {
			piece->segments.push_back({&folder, first, last});
			if (piece->estimatedBytes >= kPieceBytes) {
				fPieces.push_back(std::move(piece));
				piece = std::make_unique<Piece>();
			}
		},
		[](const ListedFolder&) {},
		[&](const ListedFolder& folder, uint32 end) { CloseFolder(piece->segments, folder, end); });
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

void OrderedWriter::MakePiece(size_t index)
{
	Piece& piece = *fPieces[index];
	PieceText& text = SlotOf(index).text;
	text.Clear();
	// Room for the whole piece at once, so that it is rarely moved.
	text.Room(piece.estimatedBytes + piece.estimatedBytes / 8);
	fFormatter.AppendPiece(text, piece.segments);
}

// Makes the piece, unless the listing stops (running out of memory stops
// it), and marks it ready for the writer either way.
void OrderedWriter::MakeAndMark(size_t index)
{
	if (!ShouldStop()) {
		try {
			MakePiece(index);
		} catch (const std::bad_alloc&) {
			Fail(B_NO_MEMORY);
		}
	}
	{
		std::lock_guard guard(fLock);
		fPieces[index]->ready = true;
	}
	SlotOf(index).made.notify_one();
}

void OrderedWriter::MakePieces()
{
	for (;;) {
		size_t index = fNextToMake.fetch_add(1);
		if (index >= fPieces.size())
			return;
		{
			// The slot is free once the piece made in it before is written.
			std::unique_lock guard(fLock);
			SlotOf(index).written.wait(guard,
				[&] { return index < fWritten + fSlots.size() || fFinished; });
			if (fFinished)
				return;
		}
		MakeAndMark(index);
	}
}

// Takes the next piece that nobody makes yet, when its slot is free; called
// by the writer, the one thread that frees slots.
bool OrderedWriter::ClaimFreePiece(size_t* index)
{
	size_t next = fNextToMake.load();
	if (next >= fPieces.size() || next >= fWritten + fSlots.size())
		return false;
	if (!fNextToMake.compare_exchange_strong(next, next + 1))
		return false;
	*index = next;
	return true;
}

// Waits until the piece is made; meanwhile the writer makes pieces that no
// maker took (all of them when there is no maker).
void OrderedWriter::WaitUntilMade(size_t index)
{
	for (;;) {
		size_t claimed = 0;
		if (ClaimFreePiece(&claimed)) {
			MakeAndMark(claimed);
			if (claimed == index)
				return;
			continue;
		}
		std::unique_lock guard(fLock);
		if (fPieces[index]->ready)
			return;
		if (SlotOf(index).made.wait_for(guard, kTickInterval,
				[&] { return fPieces[index]->ready; }))
			return;
		guard.unlock();
		if (fHooks.tick)
			fHooks.tick();
	}
}

status_t OrderedWriter::WritePieces(ListingCounts& counts)
{
	// The writer ticks while it waits for a piece, and between pieces when
	// it never waits (it makes them all itself, or the sink is slower than
	// the makers).
	auto lastTick = std::chrono::steady_clock::now();
	for (size_t index = 0; index < fPieces.size(); index++) {
		if (fHooks.tick && std::chrono::steady_clock::now() - lastTick >= kTickInterval) {
			fHooks.tick();
			lastTick = std::chrono::steady_clock::now();
		}
		WaitUntilMade(index);
		if (ShouldStop())
			break;
		Piece& piece = *fPieces[index];
		ReportSkipped(fTree, fHooks, piece.skipped);
		Slot& slot = SlotOf(index);
		status_t status = fSink.Append(slot.text.Data(), slot.text.Size());
		if (status != B_OK) {
			Fail(status);
			break;
		}
		AddCounts(counts, piece.counts);
		{
			std::lock_guard guard(fLock);
			fWritten = index + 1;
		}
		slot.written.notify_one();
	}
	{
		std::lock_guard guard(fLock);
		fFinished = true;
	}
	for (Slot& slot : fSlots)
		slot.written.notify_all();
	if (fFailure.load() != B_OK)
		return fFailure.load();
	if (fHooks.cancel != nullptr && fHooks.cancel->IsCanceled())
		return B_CANCELED;
	return B_OK;
}

status_t OrderedWriter::Write(int32 threads, ListingCounts& counts)
{
	CountRoot(fTree, fHooks, counts);
	CutIntoPieces();
	if (fPieces.empty())
		return B_OK;
	// The writer makes pieces too when it would wait; on one thread it
	// makes them all, with no hand-over at all.
	int32 makers = std::clamp<int32>(std::min(threads - 1, kMostMakers), 0,
		static_cast<int32>(std::min<size_t>(fPieces.size() - 1, kMostMakers)));
	fSlots = std::vector<Slot>(static_cast<size_t>(makers) + kSpareSlots);

	status_t written = B_OK;
	status_t status = RunOnWorkers(
		makers, false, [this](int32) { MakePieces(); }, [&] { written = WritePieces(counts); });
	if (status != B_OK)
		return status;
	return written;
}

} // namespace

status_t WriteForm(const ListedTree& tree, const ListingForm& form, int32 threads,
	ListingSink& sink, const WriterHooks& hooks, ListingCounts* counts)
{
	if (tree.root == nullptr)
		return B_OK;
	status_t status = sink.Append(form.Head());
	if (status != B_OK)
		return status;
	ListingCounts written;
	status = OrderedWriter(tree, form.Records(), sink, hooks).Write(threads, written);
	if (counts != nullptr)
		*counts = written;
	if (status != B_OK)
		return status;
	return sink.Append(form.Tail(written));
}
