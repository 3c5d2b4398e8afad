#ifndef FOLDTALLY_ENTRY_ORDER_H
#define FOLDTALLY_ENTRY_ORDER_H

#include <string_view>

#include <SupportDefs.h>

#include "ListingSettings.h"

// <0, 0, >0 as `ls -v` / GNU filevercmp orders the two names (bytes, no
// locale).
int CompareVersions(std::string_view a, std::string_view b);

// What sorting needs of an entry.
struct SortFields {
	std::string_view name; // bytes
	bool isDirectory; // a real folder (not a link to one)
	off_t size;
	int64 modificationTimeNs;
	int64 changeTimeNs;
};

struct SortSettings {
	SortKey key = SortKey::kNone;
	bool reverse = false;
	bool dirsFirst = false;
};

// Whether a sorts before b. A strict weak order; ties broken by name bytes,
// so the result never depends on the file system's order. kNone with
// dirsFirst: folders first, each group in the file system's order (the
// caller uses a stable sort).
bool SortsBefore(const SortSettings& settings, const SortFields& a, const SortFields& b);

#endif
