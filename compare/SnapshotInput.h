#ifndef FOLDTALLY_COMPARE_SNAPSHOT_INPUT_H
#define FOLDTALLY_COMPARE_SNAPSHOT_INPUT_H

#include <string>
#include <string_view>

#include <SupportDefs.h>

#include "Snapshot.h"

enum class InputKind {
	kFolder,
	kJsonLines,
	kText
};

// Reads one side of a comparison: a folder (or a link to one) is listed now
// with `threads` threads; a file is a listing, in the JSON Lines form when
// it starts with that form's header, else a text listing. On failure,
// `problem` says why, as "'PATH': REASON" would end.
// A folder is listed as `like` says another side was (cache folders or
// other file systems left out); null for the defaults.
status_t ReadSnapshot(const std::string& path, int32 threads, const SnapshotCoverage* like,
	Snapshot* snapshot, std::string* problem);

// What a JSON Lines listing's header says it covers; false for a folder or
// any other file.
bool PeekCoverage(const std::string& path, SnapshotCoverage* coverage);

// The same for a listing already in memory.
status_t ReadListingText(std::string_view bytes, Snapshot* snapshot, std::string* problem);

// Lists the folder now, into `snapshot`.
status_t ReadFolderSnapshot(const std::string& path, int32 threads, const SnapshotCoverage* like,
	Snapshot* snapshot, std::string* problem);

#endif
