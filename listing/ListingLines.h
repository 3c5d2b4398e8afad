#ifndef FOLDTALLY_LISTING_LINES_H
#define FOLDTALLY_LISTING_LINES_H

#include <string>
#include <string_view>

#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingVocabulary.h"
#include "LocalTime.h"

// The pieces of one line of the listing, each the one form of its rule that
// every way of making a listing uses. Each writes at `at`, into room the
// caller made (see PieceText), and returns the end.

// The most bytes of a line's tree part beyond its ancestors' prefix and its
// name: the connector and the link mark.
constexpr size_t kMostTreePartBytes = 8;
// The most bytes a line takes from its data column on: the size column
// (a size text, "SYMLINK" or "?"), a space, both time columns, the line
// feed.
constexpr size_t kMostDataBytes = 32 + 1 + 2 * (6 + kMostTimeTextBytes) + 1;

// The index of the entry whose line draws the corner of `folder`'s tree
// ("`"): its last entry listed (not excluded), unless a link left out ended
// the folder (ListedFolder::endsOnLeftOutLink). The number of its entries
// when no line draws it.
uint32 CornerOf(const ListedFolder& folder);

// The tree part: the prefix (when the entry's depth is 1 or more: the
// columns above it, a tab, "`" for the entry that draws its folder's corner
// or "|", then "--"), the name, and " (S)" for a link.
char* PutTreePart(char* at, std::string_view ancestorPrefix, const ListedFolder& folder,
	const ListedEntry& entry, bool corner);
// Moves the data to byte column dataColumn of the line that starts at
// `lineStart` and is written up to `at` (counted after its last line feed,
// for a name that holds one): spaces up to there, nothing when the line
// reaches that far already.
char* MoveBy(const char* lineStart, char* at, int32 dataColumn);
// "SYMLINK" for a link, the size text when sizes are asked for ("?" when
// the size could not be read: no data), else nothing.
char* PutSizeColumn(char* at, const ListedEntry& entry, const EntryData* data, bool size);
// "1 Ko", "1000 octets", "3 Mo": the size text of a size in bytes, 32
// bytes at the most.
char* PutSizeText(char* at, off_t size);
// The same for a sum of sizes (a folder's total with --du).
char* PutSizeText(char* at, uint64 size);
// One space, then for each time asked for three tabs, "CT:" or "MT:" and
// the 24-character time text (the placeholder when it could not be read:
// no data). localTime renders the times; it may be null when none is asked
// for.
char* PutTimeColumns(char* at, const EntryData* data, bool createtime, bool modifiedtime,
	LocalTime* localTime);

#endif
