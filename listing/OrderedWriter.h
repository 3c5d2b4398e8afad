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

// Writes the records of the tree to `sink` in the listing's order, counts
// what it wrote into `counts` (which may be null) and reports the folders
// that were skipped through the hooks, in the listing's order. B_OK,
// B_CANCELED, or the first failure (the sink's, or memory).
status_t WriteRecords(const ListedTree& tree, const RecordFormatter& formatter, int32 threads,
	ListingSink& sink, const WriterHooks& hooks, ListingCounts* counts);

#endif
