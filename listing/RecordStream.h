#ifndef FOLDTALLY_RECORD_STREAM_H
#define FOLDTALLY_RECORD_STREAM_H

// A form written while the tree is walked, in the walking thread, between
// its folders.

#include <functional>
#include <vector>

#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingForm.h"
#include "ListingOrder.h"
#include "ListingSettings.h"
#include "ListingSink.h"
#include "PieceText.h"

// Writes as far as the listing's order allows, each time, then the rest
// once the walk is done. An entry is written once the folder below it (if
// any) is read, so that what it says of that folder is known. The records
// are made into bytes as soon as they can be (a large folder's a piece at a
// time), so that the walk can use their memory again for the next folders;
// the bytes go to the sink a piece at a time.
class TreeWalk;

// The bytes of records a walk may hold ahead of a writer that goes along
// with it: enough that the threads rarely wait for it.
constexpr int64 kRecordsAhead = 32 * 1024 * 1024;

class RecordStream {
public:
	RecordStream(const ListedTree& tree, const ListingForm& form, ListingSink& sink,
		const WriterHooks& hooks);
	~RecordStream();

	// Writes what the folders read so far allow, calls entered(folder) as
	// the writing goes into each folder (the listed one first), and
	// done(folder) for each folder left behind: neither its records nor
	// those below it are looked at again. B_OK, or the failure that stopped
	// the writing (the walk need not go on).
	status_t Advance(const std::function<void(const ListedFolder&)>& entered,
		const std::function<void(const ListedFolder&)>& done);
	// Once the walk has read the whole tree: the rest, then the tail. B_OK,
	// B_CANCELED, or the first failure.
	status_t Finish(ListingCounts* counts);
	// The folder whose reading the writing waits for, or null (none: all
	// written, or stopped).
	const ListedFolder* WaitingFor() const;

private:
	void Go(bool walkDone, const std::function<void(const ListedFolder&)>& entered,
		const std::function<void(const ListedFolder&)>& done);
	void MakeSegments();
	void Flush(bool all);
	bool ShouldStop() const;

	const ListedTree& fTree;
	const ListingForm& fForm;
	ListingSink& fSink;
	const WriterHooks& fHooks;
	bool fStarted = false;
	ListingPlace fPlace;
	std::vector<Segment> fSegments;
	SkippedFolders fSkipped;
	PieceText fText;
	// About the bytes of the segments not yet made.
	size_t fEstimatedBytes = 0;
	ListingCounts fCounts;
	status_t fFailure = B_OK;
};

// Has `walk` hand its folders to `stream` as it reads them, each folder
// forgotten once written, its threads at most `budget` bytes of records
// ahead of the writing.
void WriteAlongWith(TreeWalk& walk, RecordStream& stream, int64 budget);

#endif
