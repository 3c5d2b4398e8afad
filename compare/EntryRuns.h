#ifndef FOLDTALLY_COMPARE_ENTRY_RUNS_H
#define FOLDTALLY_COMPARE_ENTRY_RUNS_H

// One side of a comparison as a stream of its entries in the tree's order
// (PathsInTreeOrder), for the merge that matches the two sides, without the
// side ever being held whole. A reader hands the entries over in the order
// it reads them; they gather in batches, each sorted on its own, and the
// batches past a memory budget go to a file with no name in TMPDIR. The
// merge then reads every batch at once, the least path first.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <SupportDefs.h>

#include "Snapshot.h"

namespace BPrivate {
class SpillFile;
}

// One entry met: its path below the listed folder, a link's target (with
// kHasTarget) and its other members; valid until the next one is asked for.
struct SideEntry {
	std::string_view path;
	std::string_view target;
	const SnapshotEntry* data = nullptr;
};

// An entry whose name a text listing may not hold as it is: a line feed,
// or spaces or " (S)" at its end.
struct OddName {
	std::string path;
	EntryKind type = EntryKind::kUnknown;
};

// Whether a name is one of those.
bool IsOddName(std::string_view name, EntryKind type);

// A side's entries in the tree's order, one at a time, as often as asked
// for, with what the side says of itself (Facts(), whose entries are not
// used).
class SideEntries {
public:
	virtual ~SideEntries() = default;
	virtual const Snapshot& Facts() const = 0;
	// Starts again from the first entry.
	virtual void Restart() = 0;
	// The next entry; false after the last.
	virtual bool Next(SideEntry* entry) = 0;
	virtual const std::vector<OddName>& OddNames() const = 0;
	// Once the entries were gone through: why they are no listing (a path
	// there twice, a path without its folder) or could not be read back;
	// "" when nothing was wrong.
	virtual const std::string& Problem() const = 0;
};

// A sorted snapshot (Snapshot::SortByPath) as such a side.
class SnapshotEntries : public SideEntries {
public:
	explicit SnapshotEntries(const Snapshot& snapshot);
	~SnapshotEntries() override;

	const Snapshot& Facts() const override { return fSnapshot; }
	void Restart() override;
	bool Next(SideEntry* entry) override;
	const std::vector<OddName>& OddNames() const override { return fOdd; }
	const std::string& Problem() const override { return fProblem; }

private:
	const Snapshot& fSnapshot;
	size_t fNext = 0;
	std::string fPath;
	std::vector<size_t> fStarts;
	std::vector<OddName> fOdd;
	std::string fProblem;
};

// Entries with their paths and targets in one block of bytes, in the order
// they came, then sorted.
class RecordBatch {
public:
	void Add(std::string_view path, const SnapshotEntry& data, std::string_view target);
	// Puts them in the tree's order.
	void Sort();
	size_t Count() const { return fOrder.size(); }
	size_t Bytes() const { return fBytes.size() + fOrder.size() * sizeof(uint32); }
	SideEntry At(size_t index) const;
	// Empties the batch, keeping its memory, with room for about `bytes`.
	void Reset(size_t bytes);
	// The odd names among them.
	std::vector<OddName> odd;

private:
	bool SortByFolders();

	std::vector<char> fBytes;
	std::vector<uint32> fOrder;
};

// Entries read on another thread, in batches of about `batchBytes`.
class BatchSink : public EntrySink {
public:
	// The first batch given (its memory used again), the others made.
	BatchSink(size_t batchBytes, RecordBatch first) :
		fBatchBytes(batchBytes)
	{
		batches.push_back(std::move(first));
	}

	void Take(std::string_view path, const SnapshotEntry& data, std::string_view target) override;
	void Clear() override { batches.clear(); }
	// Sorts each batch, on the thread that calls it.
	void Sort();

	std::vector<RecordBatch> batches;

private:
	size_t fBatchBytes;
};

// A side read as it comes, then given back in the tree's order.
class EntryRuns : public EntrySink, public SideEntries {
public:
	// What a side holds of its sorted entries before it puts them in the
	// file: FOLDTALLY_DIFF_RUN_BYTES, else 48 MiB.
	static size_t DefaultRunBytes();

	explicit EntryRuns(size_t runBytes = DefaultRunBytes());
	~EntryRuns() override;

	// What the readers say of the side.
	Snapshot facts;

	// EntrySink: entries read on one thread.
	void Take(std::string_view path, const SnapshotEntry& data, std::string_view target) override;
	void Clear() override;
	// Batches filled elsewhere (BatchSink, sorted), after what came before.
	void TakeBatches(std::vector<RecordBatch>&& batches);
	size_t BatchBytes() const { return fBatchBytes; }
	// An empty batch, with the memory of one written to the file if there
	// is one: the memory of a batch is given back to the system and taken
	// again page by page otherwise.
	RecordBatch SpareBatch();
	// Writes the batches that passed the budget last to the file: called by
	// a thread while others read on (else by the next batch that passes
	// it, or by Finish()).
	void WritePending();
	// Once all came: B_OK, or why the file could not hold them (Problem()).
	status_t Finish();
	// Whether some went to the file.
	bool Spilled() const { return !fRuns.empty(); }

	const Snapshot& Facts() const override { return facts; }
	void Restart() override;
	bool Next(SideEntry* entry) override;
	const std::vector<OddName>& OddNames() const override { return fOdd; }
	const std::string& Problem() const override { return fProblem; }

private:
	class Source;
	class HeldSource;
	class FileSource;

	void Hold(RecordBatch&& batch);
	void HoldCurrent();
	status_t Spill(const std::vector<RecordBatch>& batches);
	void Check(std::string_view path);
	bool Less(const Source* a, const Source* b) const;
	void SiftDown(size_t at);

	size_t fRunBytes;
	size_t fBatchBytes;
	RecordBatch fCurrent;
	std::vector<RecordBatch> fHeld;
	size_t fHeldBytes = 0;
	std::vector<RecordBatch> fPending;
	std::vector<RecordBatch> fSpare;
	std::unique_ptr<BPrivate::SpillFile> fFile;
	uint64 fFileSize = 0;
	// Each run in the file: where it starts and ends.
	std::vector<std::pair<uint64, uint64>> fRuns;
	status_t fStatus = B_OK;
	std::vector<OddName> fOdd;
	// The merge: every run's next entry, the least first.
	std::vector<std::unique_ptr<Source>> fSources;
	std::vector<Source*> fHeap;
	bool fStarted = false;
	Source* fLast = nullptr;
	// The checks along the way: the path before, the first path met twice
	// and the first folder met only in what lies below it.
	std::string fPrevious;
	bool fAny = false;
	std::string fRepeated;
	std::string fWithoutFolder;
	std::string fReadProblem;
	std::string fProblem;
};

#endif
