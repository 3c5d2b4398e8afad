#ifndef FOLDTALLY_LISTING_FORM_H
#define FOLDTALLY_LISTING_FORM_H

// What an output form of the listing is (text, JSON Lines, ncdu): the bytes
// before its records, how its records look, the bytes after them. A form
// says only that; the writers (WriteForm after the walk, RecordStream along
// with it) cut the listing, in its order, into segments and hand them to
// the form's formatter.

#include <span>
#include <string>

#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingSettings.h"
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

// Calls `enterFolder(folder)` where the segments move to another folder than
// the last one with entries, then `eachEntry(folder, entry)` for every entry
// the listing keeps (the excluded ones are left out), in the segments' order.
// A template, so that the formatters' inner loops stay calls made inline.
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

#endif
