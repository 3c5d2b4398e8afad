/*
 * Keeps the tallies and skip reports for a pass over the listing. CountEntry gathers skipped
 * folders without calling a hook, and ReportSkipped later hands them on in the order gathered;
 * CountRoot reports the listed folder at once, since no entry stands for it.
 */
#include "ListingOrder.h"

RecordFormatter::~RecordFormatter() = default;

ListingForm::~ListingForm() = default;

bool IsSkipped(const ListedFolder* folder)
{
	return folder->status != B_OK || folder->lookStatus != B_OK;
}

status_t SkipReason(const ListedFolder* folder)
{
	return folder->status != B_OK ? folder->status : folder->lookStatus;
}

void CountEntry(const ListedEntry& entry, ListingCounts& counts, SkippedFolders& skipped)
{
	if (entry.excluded)
		return;
	switch (entry.kind) {
		case EntryKind::kDirectory:
			counts.folders++;
			break;
		case EntryKind::kLink:
			counts.links++;
			break;
		case EntryKind::kFile:
			counts.files++;
			break;
		// Such an entry raises both counts, so `others` is a part of `files` and must not be added
		// to it in a sum.
		default:
			counts.files++;
			counts.others++;
			break;
	}
	if (entry.folder != nullptr && IsSkipped(entry.folder)) {
		skipped.emplace_back(entry.folder, SkipReason(entry.folder));
		counts.skipped++;
	}
}

void AddCounts(ListingCounts& total, const ListingCounts& more)
{
	total.folders += more.folders;
	total.files += more.files;
	total.links += more.links;
	total.others += more.others;
	total.skipped += more.skipped;
}

void CountRoot(const ListedTree& tree, const WriterHooks& hooks, ListingCounts& counts)
{
	if (!IsSkipped(tree.root))
		return;
	if (hooks.folderSkipped)
		hooks.folderSkipped(tree.PathOf(tree.root), SkipReason(tree.root));
	counts.skipped++;
}

void ReportSkipped(const ListedTree& tree, const WriterHooks& hooks, SkippedFolders& skipped)
{
	if (hooks.folderSkipped) {
		for (const auto& [folder, reason] : skipped)
			hooks.folderSkipped(tree.PathOf(folder), reason);
	}
	// Emptied even without a hook, so a list used again neither grows nor reports a folder twice.
	skipped.clear();
}
