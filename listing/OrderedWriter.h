#ifndef FOLDTALLY_ORDERED_WRITER_H
#define FOLDTALLY_ORDERED_WRITER_H

// What every writer shares: the listing's records cut, in the listing's
// order, into pieces of consecutive entries; the pieces made into bytes by
// a few threads side by side and handed to the sink in order, a few pieces
// ahead at most, so that the whole output is never held at once. A form
// (text, JSON Lines, ncdu) says only how its records look.

#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingSettings.h"
#include "ListingSink.h"
#include "PieceText.h"

// A run of consecutive entries of one folder, in the listing's order.
// `closes` folders end right after it: the folder of the run, if this was
// its last run, then as many of its ancestors as end there too.
struct Segment {
	const ListedFolder* folder;
	uint32 first;
	uint32 last;
	uint32 closes = 0;
};

// About the bytes an entry's record takes: so much for every record, for
// each level of the entry's depth and for each byte of its name. Said once
// for the whole listing, so that the cut adds it up without a call for each
// entry.
struct RecordEstimate {
	size_t fixed = 0;
	size_t perDepth = 0;
	size_t perNameByte = 0;
};

// How one form turns records into bytes.
class RecordFormatter {
public:
	virtual ~RecordFormatter();
	virtual RecordEstimate Estimate() const = 0;
	// Appends the records of a piece: its segments, in order. Called by
	// several threads at once, each with a piece of its own.
	virtual void AppendPiece(PieceText& text, std::span<const Segment> segments) const = 0;
};

// Calls `enterFolder(folder)` where the segments move to another folder than
// the last one with entries, then `eachEntry(folder, entry)` for every entry
// the listing keeps (the excluded ones are left out), in the segments' order.
// A template, so that the writers' inner loops stay calls made inline.
template <typename EnterFolder, typename EachEntry>
void ForEachKeptEntry(std::span<const Segment> segments, EnterFolder&& enterFolder,
	EachEntry&& eachEntry)
{
	const ListedFolder* current = nullptr;
	for (const Segment& segment : segments) {
		const ListedFolder& folder = *segment.folder;
		if (segment.first == segment.last)
			continue;
		if (&folder != current) {
			enterFolder(folder);
			current = &folder;
		}
		for (uint32 i = segment.first; i < segment.last; i++) {
			const ListedEntry& entry = folder.entries[i];
			if (!entry.excluded)
				eachEntry(folder, entry);
		}
	}
}

struct WriterHooks {
	const CancelToken* cancel = nullptr;
	std::function<void()> tick;
	std::function<void(const std::string& path, status_t reason)> folderSkipped;
};

// Whether a folder's entries could not all be read or looked at, and why.
bool IsSkipped(const ListedFolder* folder);
status_t SkipReason(const ListedFolder* folder);

// A form as a whole: the bytes before its records (once the listed folder
// is read), how its records look, and the bytes after them (which may tell
// what was written).
class ListingForm {
public:
	virtual ~ListingForm();
	virtual std::string Head() const = 0;
	virtual const RecordFormatter& Records() const = 0;
	virtual std::string Tail(const ListingCounts& counts) const = 0;
};

// Writes the form whole once the walk is done: its head, its records (by
// WriteRecords) and its tail. B_OK, B_CANCELED, or the first failure; the
// tail is written only when all the rest was.
status_t WriteForm(const ListedTree& tree, const ListingForm& form, int32 threads,
	ListingSink& sink, const WriterHooks& hooks, ListingCounts* counts);

// Writes a form while the tree is walked, in the walking thread, between
// its folders: as far as the listing's order allows, each time, then the
// rest once the walk is done. An entry is written once the folder below it
// (if any) is read, so that what it says of that folder is known. The
// records are made into bytes as soon as they can be, so that the walk can
// use their memory again for the next folders; the bytes go to the sink a
// piece at a time.
class RecordStream {
public:
	RecordStream(const ListedTree& tree, const ListingForm& form, ListingSink& sink,
		const WriterHooks& hooks);
	~RecordStream();

	// Writes what the folders read so far allow, and calls done(folder) for
	// each folder left behind: neither its records nor those below it are
	// looked at again. B_OK, or the failure that stopped the writing (the
	// walk need not go on).
	status_t Advance(const std::function<void(const ListedFolder&)>& done);
	// Once the walk has read the whole tree: the rest, then the tail. B_OK,
	// B_CANCELED, or the first failure.
	status_t Finish(ListingCounts* counts);

private:
	void Go(bool walkDone, const std::function<void(const ListedFolder&)>& done);
	void MakeSegments();
	void Flush(bool all);
	bool ShouldStop() const;

	const ListedTree& fTree;
	const ListingForm& fForm;
	ListingSink& fSink;
	const WriterHooks& fHooks;
	bool fStarted = false;
	// Where the listing's order stands: each folder entered, with its next
	// entry.
	std::vector<std::pair<const ListedFolder*, uint32>> fStack;
	std::vector<Segment> fSegments;
	std::vector<std::pair<const ListedFolder*, status_t>> fSkipped;
	PieceText fText;
	ListingCounts fCounts;
	status_t fFailure = B_OK;
};

// Writes the records of the tree to `sink` in the listing's order, counts
// what it wrote into `counts` (which may be null) and reports the folders
// that were skipped through the hooks, in the listing's order. B_OK,
// B_CANCELED, or the first failure (the sink's, or memory).
status_t WriteRecords(const ListedTree& tree, const RecordFormatter& formatter, int32 threads,
	ListingSink& sink, const WriterHooks& hooks, ListingCounts* counts);

#endif
