#ifndef FOLDTALLY_LISTING_TEXT_H
#define FOLDTALLY_LISTING_TEXT_H

#include <functional>
#include <string>

#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingJob.h"

class LocalTime;

// Where a listing's text goes, in order, a piece at a time.
class ListingSink {
public:
	virtual ~ListingSink();
	virtual status_t Append(const char* data, size_t length) = 0;
};

// The data columns asked for, and the byte column they start at.
struct DataColumnOptions {
	bool markData = false;	// any of the three below
	// End each line with the two data markers "////" instead of the data
	// (the tree text that a separate data pass fills in).
	bool markersOnly = false;
	bool size = false;
	bool createtime = false;
	bool modifiedtime = false;
	int32 dataColumn = 0;
};

// The pieces of one line, each the one form of its rule that every way of
// making a listing uses.
//
// The tree part: the prefix (when the entry's depth is 1 or more: the
// columns above it, a tab, "`" for the last entry of its folder or "|",
// then "--"), the name, and " (S)" for a link.
void AppendTreePart(std::string& text, const std::string& ancestorPrefix,
	const ListedFolder& folder, const ListedEntry& entry);
// Spaces up to byte column dataColumn of the line that starts at
// `lineStart` (after its last line feed, for a name that holds one);
// nothing when the line reaches that far already.
void AppendPadding(std::string& text, size_t lineStart, int32 dataColumn);
// "SYMLINK" for a link, the size text when sizes are asked for ("?" when
// the size could not be read), else nothing.
void AppendSizeColumn(std::string& text, const ListedEntry& entry, bool size);
// "1 Ko", "1000 octets", "3 Mo": the size text of a size in bytes.
void AppendSizeText(std::string& text, off_t size);
// One space, then for each time asked for three tabs, "CT:" or "MT:" and
// the 24-character time text (the placeholder when it could not be read).
void AppendTimeColumns(std::string& text, const ListedEntry& entry, bool createtime,
	bool modifiedtime, LocalTime& localTime);

// Calls `visit(folder, entry)` for every entry of the tree in the order of
// the listing: each entry, then the entries below it.
void ForEachListedEntry(const ListedTree& tree,
	const std::function<void(const ListedFolder&, const ListedEntry&)>& visit);

struct TextHooks {
	std::function<bool()> isCanceled;
	std::function<void()> tick;
	std::function<void(const std::string& path, status_t reason)> folderSkipped;
};

// Writes the listing of the tree to `sink`: the text is made in pieces by
// `threads` threads side by side and handed to the sink in order, a few
// pieces ahead at most, so the whole text is never held at once. Counts
// what it wrote. B_OK, B_CANCELED, or the first failure (the sink's).
status_t WriteListedTree(const ListedTree& tree, const DataColumnOptions& options, int32 threads,
	ListingSink& sink, const TextHooks& hooks, ListingCounts* counts);

#endif
