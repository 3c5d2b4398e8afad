#ifndef FOLDTALLY_LISTING_HISTORY_H
#define FOLDTALLY_LISTING_HISTORY_H

// What the fronts remember of the folders they listed, so that the next
// listing of one can say how far it has come: for each folder (and the
// options that change what is read of it), the entries found the last time
// and how long the listing took. One small file per user,
// $XDG_CACHE_HOME/foldtally/entry-counts (else ~/.cache/...), one line per
// folder, replaced whole on each change; a file that cannot be read or
// understood is taken for an empty one, without a word.

#include <string>

#include <SupportDefs.h>

#include "ListingSettings.h"

struct EarlierListing {
	int64 entries = 0;
	int64 milliseconds = 0; // how long the listing took
	int64 listedAt = 0; // seconds since the epoch
};

// The file that holds the counts; "" when there is no cache folder.
std::string ListingHistoryPath();

// The last listing of the folder at the absolute path `root` with options
// that read as much of it as these do; false when there is none.
bool FindEarlierListing(const std::string& root, const ListingOptions& options,
	EarlierListing* earlier);

// Keeps this listing's count in place of the folder's last one. A file
// that cannot be written is left as it was.
void RememberListing(const std::string& root, const ListingOptions& options,
	const EarlierListing& listing);

// The listing that has just found `counts` in `elapsed` microseconds, as
// RememberListing keeps it.
EarlierListing ListingJustMade(const ListingCounts& counts, bigtime_t elapsed);

// How far a listing that expects `expected` entries has come after `done`
// in `elapsed` microseconds: a percentage (never 100 before the end) and
// the seconds left at the rate so far, once a second has gone by. Without
// an expectation, or past it (the tree grew), nothing is known.
struct ProgressEstimate {
	int64 expected = 0; // 0: unknown
	int32 percent = -1;
	int64 secondsLeft = -1;
};
ProgressEstimate EstimateProgress(int64 done, int64 expected, int64 elapsed);

// "4 s left", "2 min left", "1 h 5 min left".
std::string TimeLeftText(int64 seconds);

#endif
