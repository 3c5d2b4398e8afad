#ifndef FOLDTALLY_ENTRY_ORDER_H
#define FOLDTALLY_ENTRY_ORDER_H

#include <string_view>

#include <SupportDefs.h>

#include "ListingSettings.h"

// The orders a folder's entries can be listed in (--sort). Every order is
// over the names' bytes, never the locale, so a listing sorts the same on
// every machine.

// <0, 0 or >0 as `ls -v` orders the two names: GNU's version order
// (filevercmp), and byte order between names that it holds equal ("a01"
// and "a1"). 0 only for equal names.
int CompareVersions(std::string_view a, std::string_view b);

// What sorting needs of an entry.
struct SortFields {
	std::string_view name; // bytes
	bool isDirectory; // a real folder (not a link to one)
	off_t size; // with --du a folder's total, as tree --du --sort=size

	int64 modificationTimeNs;
	int64 changeTimeNs;
};

struct SortSettings {
	SortKey key = SortKey::kNone;
	bool reverse = false;
	bool dirsFirst = false;
};

// Whether a sorts before b, a strict weak order for std::stable_sort.
// As GNU tree orders them: name by bytes (shorter first on a common
// prefix, as LC_ALL=C sort), version as CompareVersions, size largest
// first, modification and change time oldest first; ties on size or time
// go by name bytes, so the result never depends on the file system's
// order. reverse turns the whole order round (ties too); dirsFirst puts
// folders before everything else, each group in the key's order. With
// kNone there is no order: dirsFirst then moves folders ahead and leaves
// each group in the file system's order, and reverse does nothing.
bool SortsBefore(const SortSettings& settings, const SortFields& a, const SortFields& b);

#endif
