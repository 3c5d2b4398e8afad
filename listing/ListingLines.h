#ifndef FOLDTALLY_LISTING_LINES_H
#define FOLDTALLY_LISTING_LINES_H

#include <string>

#include <SupportDefs.h>

#include "ListedTree.h"

class LocalTime;

// The pieces of one line of the listing, each the one form of its rule that
// every way of making a listing uses.

// The tree part: the prefix (when the entry's depth is 1 or more: the
// columns above it, a tab, "`" for the last entry of its folder or "|",
// then "--"), the name, and " (S)" for a link.
void AppendTreePart(std::string& text, const std::string& ancestorPrefix,
	const ListedFolder& folder, const ListedEntry& entry);
// Moves the data to byte column dataColumn of the line being built, which
// starts at `lineStart` (after its last line feed, for a name that holds
// one): spaces up to there, nothing when the line reaches that far already.
void MoveBy(std::string& text, size_t lineStart, int32 dataColumn);
// "SYMLINK" for a link, the size text when sizes are asked for ("?" when
// the size could not be read: no data), else nothing.
void AppendSizeColumn(std::string& text, const ListedEntry& entry, const EntryData* data,
	bool size);
// "1 Ko", "1000 octets", "3 Mo": the size text of a size in bytes.
void AppendSizeText(std::string& text, off_t size);
// One space, then for each time asked for three tabs, "CT:" or "MT:" and
// the 24-character time text (the placeholder when it could not be read:
// no data). localTime renders the times; it may be null when none is asked
// for.
void AppendTimeColumns(std::string& text, const EntryData* data, bool createtime, bool modifiedtime,
	LocalTime* localTime);

#endif
