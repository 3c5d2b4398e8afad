#ifndef FOLDTALLY_COMPARE_SNAPSHOT_H
#define FOLDTALLY_COMPARE_SNAPSHOT_H

// One side of a comparison: every entry of a tree as one kind of input could
// tell it (a folder read now, a JSON Lines listing, a text listing), in a
// compact form. Entries are small fixed records, each holding its name (in
// one arena) and its folder's place, so that a million entries cost about
// a hundred bytes each and a deep tree no more than a wide one; the
// entries are sorted in the tree's order once read, for the merge that
// matches the two sides.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingVocabulary.h" // EntryKind, SizeUnit

// How finely a side knows its sizes and times. A text listing shows sizes in
// its own units (octets, Ko, Mo) and times to the second in local time; a
// comparison with it happens at that precision.
enum class SizePrecision : uint8 {
	kNone,
	kBytes,
	kListingUnits
};

enum class TimePrecision : uint8 {
	kNone,
	kNanoseconds,
	kSeconds,
	// A key made of the local time's fields, yyyymmddhhmmss (LocalTimeKey).
	kLocalText
};

struct SnapshotEntry {
	enum Flags : uint8 {
		kHasSize = 1 << 0,
		kHasTime = 1 << 1,
		kHasIdentity = 1 << 2,
		kHasTarget = 1 << 3,
		// A folder whose entries could not be read: nothing below it is
		// known.
		kUnreadable = 1 << 4,
		// Read from a text listing that cannot say whether an entry with
		// nothing below it is a file or an empty folder: not a link, and of
		// `type` as far as the text shows.
		kVagueType = 1 << 5,
		// A folder met only in the paths below it so far: its own entry is
		// still to come (or, once the side is read, missing).
		kPlaceholder = 1 << 6,
	};

	// The entry's name; the place of its folder's entry (kNoFolder for the
	// listed folder's own entries) and its depth (0 for those).
	uint64 nameOffset = 0;
	uint64 targetOffset = 0;
	uint32 nameLength = 0;
	uint32 targetLength = 0;
	uint32 folder = UINT32_MAX;
	uint32 depth = 0;
	EntryKind type = EntryKind::kUnknown;
	uint8 flags = 0;
	SizeUnit sizeUnit = SizeUnit::kOctets; // with kListingUnits
	// With kNanoseconds, the nanoseconds beyond modificationTime's seconds.
	uint32 modificationNanoseconds = 0;
	// Bytes, or with kListingUnits the value shown in sizeUnit.
	int64 size = 0;
	// In the side's TimePrecision; with kNanoseconds its whole seconds.
	int64 modificationTime = 0;
	uint64 device = 0;
	uint64 inode = 0;
	// In nanoseconds, where the file system keeps one (kNoTime otherwise):
	// an inode number used again for a new file comes with a new one.
	int64 birthTime = kNoTime;

	bool Has(Flags flag) const { return (flags & flag) != 0; }
};

// What a side lists at all: entries beyond it are left out of both sides,
// since the other side cannot say whether they changed.
struct SnapshotCoverage {
	bool linksListed = true;
	// The globs the listing left out (a JSON Lines listing's header says).
	std::vector<std::string> excludes;
	// 0: no limit; N: entries at depth < N (1: the root's own entries).
	int32 maxDepth = 0;
	// Folders holding a cache tag, and other file systems, left out (a
	// folder listed now to be compared with such a listing is listed so).
	bool excludeCaches = false;
	bool oneFileSystem = false;
};

// Where a reader hands the entries it reads, in the order it reads them.
class EntrySink {
public:
	virtual ~EntrySink() = default;
	// An entry at `path`, names joined by "/", with `data`'s other members
	// and, with kHasTarget, a link's target.
	virtual void Take(std::string_view path, const SnapshotEntry& data,
		std::string_view target) = 0;
	// Drops every entry taken, to read the side again.
	virtual void Clear() = 0;
};

class Snapshot : public EntrySink {
public:
	// The name of the side for messages (the argument as given).
	std::string label;
	SizePrecision sizePrecision = SizePrecision::kNone;
	TimePrecision timePrecision = TimePrecision::kNone;
	bool hasIdentity = false; // every entry that was looked at carries (device, inode)
	// Read from a text listing: names with line feeds or ending in " (S)"
	// may be misread, and with data columns the spaces ending a name are
	// lost.
	bool isText = false;
	bool dropsTrailingSpaces = false;
	SnapshotCoverage coverage;
	// When the listing began, in nanoseconds (a JSON Lines header's
	// start_ns); kNoTime where the side does not say.
	int64 listedAt = kNoTime;
	std::vector<SnapshotEntry> entries;
	// What could not be read back exactly, said once each (text listings).
	std::vector<std::string> notes;

	static constexpr uint32 kNoFolder = UINT32_MAX;

	std::string_view NameOf(const SnapshotEntry& entry) const
	{
		return {fArena.data() + entry.nameOffset, entry.nameLength};
	}
	// The path below the listed folder, names joined by "/": made from the
	// folders above the entry, each time it is asked for.
	std::string PathOf(const SnapshotEntry& entry) const;
	void AppendPath(const SnapshotEntry& entry, std::string& out) const;
	std::string_view TargetOf(const SnapshotEntry& entry) const
	{
		return {fArena.data() + entry.targetOffset, entry.targetLength};
	}

	// Adds the bytes to the arena; returns their offset.
	uint64 Store(std::string_view bytes);
	// Adds an entry named `name` in the folder whose entry is at `folder`
	// (kNoFolder: the listed folder itself), with `data`'s other members.
	SnapshotEntry& AddChild(uint32 folder, std::string_view name, const SnapshotEntry& data = {});
	// Adds an entry at `path`, names joined by "/", with `data`'s other
	// members. Its folders are looked for among those of the entry added
	// last, as a listing in its walk's order has them; in any other order,
	// a folder not among them gets a place of its own, which its entry
	// takes when it comes, and which the sort joins with its other places.
	SnapshotEntry& Add(std::string_view path, const SnapshotEntry& data = {});
	// Sorts the entries in the tree's order (PathsInTreeOrder): each
	// folder's entries by the bytes of their names, a folder before what it
	// holds. The places of one folder are joined into one.
	void SortByPath(int32 threads = 1);
	// Once sorted: a path that is there twice, or whose folder has no entry
	// of its own (a listing never leaves one out); "" when none is.
	const std::string& RepeatedPath() const { return fRepeated; }
	const std::string& PathWithoutFolder() const { return fWithoutFolder; }
	void AddNote(const std::string& note);
	// Drops every entry (and their names), to read the side again.
	void ClearEntries();
	// EntrySink: Add() with the target stored.
	void Take(std::string_view path, const SnapshotEntry& data, std::string_view target) override;
	void Clear() override { ClearEntries(); }
	// The members that say what the side is, without its entries.
	void CopyFacts(const Snapshot& from);

private:
	std::vector<char> fArena;
	// The places of the entry added last and of the folders above it, by
	// depth.
	std::vector<uint32> fChain;
	std::string fRepeated;
	std::string fWithoutFolder;
};

// Whether path a comes before path b in the tree's order: a folder before
// what lies below it, the entries of a folder by the bytes of their names
// (so "a" < "a/x" < "a-b", "/" counting below every other byte).
bool PathsInTreeOrder(std::string_view a, std::string_view b);
// <0, 0, >0 in that order.
int ComparePaths(std::string_view a, std::string_view b);

#endif
