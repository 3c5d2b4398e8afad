#ifndef FOLDTALLY_LISTING_ORDER_H
#define FOLDTALLY_LISTING_ORDER_H

// The listing's order as both of its writers pass through it: the parallel
// ordered writer, once the walk is done (OrderedWriter.h), and the stream
// that writes along with the walk (RecordStream.h). What they share: the
// hooks they call, the pass itself, the count of what is written and the
// steps where the listing begins and where a folder ends.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingForm.h"
#include "ListingSettings.h"

struct WriterHooks {
	const CancelToken* cancel = nullptr;
	std::function<void()> tick;
	std::function<void(const std::string& path, status_t reason)> folderSkipped;
};

// About this many bytes a piece: small enough that a piece is still in the
// cache of the thread that made it when the writer copies it into the file,
// large enough that a thread works a while on each.
constexpr size_t kPieceBytes = 256 * 1024;

// Whether a folder's entries could not all be read or looked at, and why.
bool IsSkipped(const ListedFolder* folder);
status_t SkipReason(const ListedFolder* folder);

// The folders found skipped on the way, with why, to be reported once the
// records that list them are made.
using SkippedFolders = std::vector<std::pair<const ListedFolder*, status_t>>;

// Counts an entry the pass goes by, unless it is excluded; a folder below it
// that was skipped is kept for the report.
void CountEntry(const ListedEntry& entry, ListingCounts& counts, SkippedFolders& skipped);
void AddCounts(ListingCounts& total, const ListingCounts& more);

// Where the listing begins: the listed folder is reported and counted when
// it was skipped.
void CountRoot(const ListedTree& tree, const WriterHooks& hooks, ListingCounts& counts);
// Reports the skipped folders kept, in order, and forgets them.
void ReportSkipped(const ListedTree& tree, const WriterHooks& hooks, SkippedFolders& skipped);

// Where a folder ends, at `end` of its entries: the last segment closes it
// (a segment with no entries, when the segments were just begun).
inline void CloseFolder(std::vector<Segment>& segments, const ListedFolder& folder, uint32 end)
{
	if (segments.empty())
		segments.push_back({&folder, end, end});
	segments.back().closes++;
}

// Where a pass through the listing's order stands: each folder entered,
// with its next entry.
using ListingPlace = std::vector<std::pair<const ListedFolder*, uint32>>;

// One pass over the listing's order, from where `place` stands. Calls
// entry(folder, entry) for each entry passed, which says whether the run of
// entries ends after it (a piece is full); run(folder, first, last) for
// each run of consecutive entries passed, as it ends; enter(folder) as it
// goes into each folder below the listed one, before its entries; and
// leave(folder, end) as each folder but the listed one ends, after its last
// run. Stops before an entry that mayPass(entry) keeps back; true once the
// whole listing is passed.
template <typename MayPass, typename Entry, typename Run, typename Enter, typename Leave>
bool PassThroughListing(ListingPlace& place, MayPass&& mayPass, Entry&& entry, Run&& run,
	Enter&& enter, Leave&& leave)
{
	while (!place.empty()) {
		const ListedFolder& folder = *place.back().first;
		uint32 first = place.back().second;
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
		place.back().second = next;
		if (keptBack)
			return false;
		if (below != nullptr) {
			place.emplace_back(below, 0);
			enter(*below);
			continue;
		}
		place.pop_back();
		if (place.empty())
			break;
		leave(folder, next);
	}
	return true;
}

#endif
