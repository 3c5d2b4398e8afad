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

ListingForm::~ListingForm() = default;

bool IsSkipped(const ListedFolder* folder)
{
	return folder->status != B_OK || folder->lookStatus != B_OK;
}

status_t SkipReason(const ListedFolder* folder)
{
	return folder->status != B_OK ? folder->status : folder->lookStatus;
}

namespace {

// About this many bytes a piece: small enough that a piece is still in the
// cache of the thread that made it when the writer copies it into the file,
// large enough that a thread works a while on each.
constexpr size_t kPieceBytes = 256 * 1024;
// Threads that make pieces beside the one that writes them, at most. The
// writer copies every byte into the file, one piece after the other (the
// file system takes the writes to one file one at a time), and a few
// makers keep it fed; more would only page in more fresh buffers.
constexpr int32 kMostMakers = 4;
// Slots for pieces beyond one for each maker: the piece being written and
// one made ahead of it.
constexpr size_t kSpareSlots = 2;
constexpr auto kTickInterval = std::chrono::milliseconds(100);

struct Piece {
	std::vector<Segment> segments;
	size_t estimatedBytes = 0;
	std::vector<std::pair<const ListedFolder*, status_t>> skipped;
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

void Count(const ListedEntry& entry, ListingCounts& counts,
	std::vector<std::pair<const ListedFolder*, status_t>>& skipped)
{
	switch (entry.kind) {
		case EntryKind::kDirectory:
			counts.folders++;
			break;
		case EntryKind::kLink:
			counts.links++;
			break;
		case EntryKind::kFile:
			counts.files++;
			break;
		default:
			counts.files++;
			counts.others++;
			break;
	}
	if (entry.folder != nullptr && IsSkipped(entry.folder)) {
		skipped.emplace_back(entry.folder, SkipReason(entry.folder));
		counts.skipped++;
	}
}

void AddCounts(ListingCounts& total, const ListingCounts& more)
{
	total.folders += more.folders;
	total.files += more.files;
	total.links += more.links;
	total.others += more.others;
	total.skipped += more.skipped;
}

// One pass over the listing's order, from where `stack` stands (each
// folder entered, with its next entry). Calls entry(folder, entry) for each
// entry passed, which says whether the run of entries ends after it (a
// piece is full); run(folder, first, last) for each run of consecutive
// entries passed, as it ends; and leave(folder, end) as each folder but the
// listed one ends, after its last run. Stops before an entry that
// mayPass(entry) keeps back; true once the whole listing is passed.
template <typename MayPass, typename Entry, typename Run, typename Leave>
bool PassThroughListing(std::vector<std::pair<const ListedFolder*, uint32>>& stack,
	MayPass&& mayPass, Entry&& entry, Run&& run, Leave&& leave)
{
	while (!stack.empty()) {
		const ListedFolder& folder = *stack.back().first;
		uint32 first = stack.back().second;
		uint32 next = first;
		const ListedFolder* below = nullptr;
		bool keptBack = false;
		while (next < folder.entries.size() && below == nullptr) {
			const ListedEntry& item = folder.entries[next];
			if (!mayPass(item)) {
				keptBack = true;
				break;
			}
			next++;
			bool ends = entry(folder, item);
			if (item.folder != nullptr && !item.folder->entries.empty())
				below = item.folder;
			if (ends) {
				run(folder, first, next);
				first = next;
			}
		}
		if (next > first)
			run(folder, first, next);
		stack.back().second = next;
		if (keptBack)
			return false;
		if (below != nullptr) {
			stack.emplace_back(below, 0);
			continue;
		}
		stack.pop_back();
		if (stack.empty())
			break;
		leave(folder, next);
	}
	return true;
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
	void MakePiece(size_t index);
	void MakeAndMark(size_t index);
	bool ClaimFreePiece(size_t* index);
	void WaitUntilMade(size_t index);
	status_t WritePieces(ListingCounts* counts);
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
	std::vector<std::pair<const ListedFolder*, uint32>> stack {{fTree.root, 0}};
	PassThroughListing(
		stack, [](const ListedEntry&) { return true; },
		[&](const ListedFolder& folder, const ListedEntry& entry) {
			piece->estimatedBytes += estimate.fixed
				+ estimate.perDepth * static_cast<size_t>(std::max(folder.depth, 0))
				+ estimate.perNameByte * entry.nameLength;
			if (!entry.excluded)
				Count(entry, piece->counts, piece->skipped);
			return piece->estimatedBytes >= kPieceBytes;
		},
		[&](const ListedFolder& folder, uint32 first, uint32 last) {
			piece->segments.push_back({&folder, first, last});
			if (piece->estimatedBytes >= kPieceBytes) {
				fPieces.push_back(std::move(piece));
				piece = std::make_unique<Piece>();
			}
		},
		[&](const ListedFolder& folder, uint32 end) {
			// The folder ends here: after its last run, or after nothing in a
			// piece just begun.
			if (piece->segments.empty())
				piece->segments.push_back({&folder, end, end});
			piece->segments.back().closes++;
		});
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

status_t OrderedWriter::WritePieces(ListingCounts* counts)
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
		for (const auto& [folder, reason] : piece.skipped) {
			if (fHooks.folderSkipped)
				fHooks.folderSkipped(fTree.PathOf(folder), reason);
		}
		Slot& slot = SlotOf(index);
		status_t status = fSink.Append(slot.text.Data(), slot.text.Size());
		if (status != B_OK) {
			Fail(status);
			break;
		}
		if (counts != nullptr)
			AddCounts(*counts, piece.counts);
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

status_t WriteRecords(const ListedTree& tree, const RecordFormatter& formatter, int32 threads,
	ListingSink& sink, const WriterHooks& hooks, ListingCounts* counts)
{
	OrderedWriter writer(tree, formatter, sink, hooks);
	return writer.Write(threads, counts);
}

status_t WriteForm(const ListedTree& tree, const ListingForm& form, int32 threads,
	ListingSink& sink, const WriterHooks& hooks, ListingCounts* counts)
{
	if (tree.root == nullptr)
		return B_OK;
	status_t status = sink.Append(form.Head());
	if (status != B_OK)
		return status;
	ListingCounts written;
	status = WriteRecords(tree, form.Records(), threads, sink, hooks, &written);
	if (counts != nullptr)
		*counts = written;
	if (status != B_OK)
		return status;
	return sink.Append(form.Tail(written));
}

RecordStream::RecordStream(const ListedTree& tree, const ListingForm& form, ListingSink& sink,
	const WriterHooks& hooks) :
	fTree(tree),
	fForm(form),
	fSink(sink),
	fHooks(hooks)
{
}

RecordStream::~RecordStream() = default;

bool RecordStream::ShouldStop() const
{
	return fFailure != B_OK || (fHooks.cancel != nullptr && fHooks.cancel->IsCanceled());
}

status_t RecordStream::Advance(const std::function<void(const ListedFolder&)>& done)
{
	Go(false, done);
	return fFailure;
}

status_t RecordStream::Finish(ListingCounts* counts)
{
	Go(true, [](const ListedFolder&) {});
	if (fFailure == B_OK && !ShouldStop())
		Flush(true);
	if (counts != nullptr)
		*counts = fCounts;
	if (fFailure != B_OK)
		return fFailure;
	if (ShouldStop())
		return B_CANCELED;
	if (!fStarted)
		return B_OK;
	return fSink.Append(fForm.Tail(fCounts));
}

// Goes on in the listing's order as the cut of WriteRecords does, up to an
// entry whose folder is not read yet (unless the walk is done), making the
// records into bytes at the end of each folder.
void RecordStream::Go(bool walkDone, const std::function<void(const ListedFolder&)>& done)
{
	if (ShouldStop() || fTree.root == nullptr)
		return;
	try {
		if (!fStarted) {
			if (!walkDone && !fTree.root->read)
				return;
			fStarted = true;
			status_t status = fSink.Append(fForm.Head());
			if (status != B_OK) {
				fFailure = status;
				return;
			}
			if (IsSkipped(fTree.root)) {
				if (fHooks.folderSkipped)
					fHooks.folderSkipped(fTree.PathOf(fTree.root), SkipReason(fTree.root));
				fCounts.skipped++;
			}
			fStack.emplace_back(fTree.root, 0);
		}
		PassThroughListing(
			fStack,
			[&](const ListedEntry& entry) {
				return !ShouldStop() && (walkDone || entry.folder == nullptr || entry.folder->read);
			},
			[&](const ListedFolder&, const ListedEntry& entry) {
				if (!entry.excluded)
					Count(entry, fCounts, fSkipped);
				return false;
			},
			[&](const ListedFolder& folder, uint32 first, uint32 last) {
				fSegments.push_back({&folder, first, last});
			},
			[&](const ListedFolder& folder, uint32 end) {
				if (fSegments.empty())
					fSegments.push_back({&folder, end, end});
				fSegments.back().closes++;
				// The folder's records are made into bytes: it is left behind.
				MakeSegments();
				Flush(false);
				done(folder);
			});
		MakeSegments();
		Flush(false);
	} catch (const std::bad_alloc&) {
		fFailure = B_NO_MEMORY;
	}
}

void RecordStream::MakeSegments()
{
	if (fSegments.empty())
		return;
	fForm.Records().AppendPiece(fText, fSegments);
	fSegments.clear();
	for (const auto& [folder, reason] : fSkipped) {
		if (fHooks.folderSkipped)
			fHooks.folderSkipped(fTree.PathOf(folder), reason);
	}
	fSkipped.clear();
}

// Hands the bytes made to the sink: a piece's worth, or all of them.
void RecordStream::Flush(bool all)
{
	if (fText.Size() == 0 || (!all && fText.Size() < kPieceBytes) || fFailure != B_OK)
		return;
	status_t status = fSink.Append(fText.Data(), fText.Size());
	fText.Clear();
	if (status != B_OK)
		fFailure = status;
}
