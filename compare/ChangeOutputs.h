#ifndef FOLDTALLY_COMPARE_CHANGE_OUTPUTS_H
#define FOLDTALLY_COMPARE_CHANGE_OUTPUTS_H

#include <array>
#include <functional>
#include <iterator>
#include <string>

#include <SupportDefs.h>

#include "Comparison.h"

// The forms a comparison is written in. Each appends to `out` and calls
// `flush(out)` whenever a good piece has gathered, which hands the bytes on
// and empties it; what is left at the end is the caller's to hand on.
using OutputFlush = std::function<void(std::string& out)>;
// About how much gathers before a flush.
constexpr size_t kFlushSize = 1 << 20;

// Every kind of change, in ChangeKind's order, which is also the order the
// counts are told in.
constexpr ChangeKind kChangeKinds[] = {ChangeKind::kAdded, ChangeKind::kRemoved,
	ChangeKind::kChanged, ChangeKind::kMoved};

// A change of sizes: what the grown entries gained and the shrunk ones lost,
// each summed apart in 64 bits unsigned (UINT64_MAX at the most, as du's
// sums), so that no sum of sizes wraps.
struct SizeChange {
	uint64 gained = 0;
	uint64 lost = 0;

	// One entry's size going from `before` to `after` (0 for none).
	void Add(int64 before, int64 after)
	{
		uint64 from = before > 0 ? static_cast<uint64>(before) : 0;
		uint64 to = after > 0 ? static_cast<uint64>(after) : 0;
		uint64& sum = to >= from ? gained : lost;
		uint64 amount = to >= from ? to - from : from - to;
		sum = amount > UINT64_MAX - sum ? UINT64_MAX : sum + amount;
	}
	// The change as a whole: its magnitude, and whether it is a loss.
	uint64 Net(bool* isLoss) const
	{
		*isLoss = lost > gained;
		return *isLoss ? lost - gained : gained - lost;
	}
};

struct ChangeCounts {
	// By kind, in ChangeKind's order.
	std::array<int64, std::size(kChangeKinds)> ofKind {};
	// Of everything but folders, in bytes, when both sides know sizes to
	// the byte.
	bool sizeKnown = false;
	SizeChange sizeChange;

	int64& Of(ChangeKind kind) { return ofKind[static_cast<size_t>(kind)]; }
	int64 Of(ChangeKind kind) const { return ofKind[static_cast<size_t>(kind)]; }
	int64 Total() const
	{
		int64 total = 0;
		for (int64 count : ofKind)
			total += count;
		return total;
	}
};

ChangeCounts CountChanges(const Comparison& comparison);
// How each kind of change is shown: its letter ('A', 'D', 'M' or 'R', as
// git's name-status and the tree's marks write it), its name in the JSON
// records, and the terminal colour (an SGR sequence) of its lines in the
// tree.
struct ChangeKindForms {
	char letter;
	const char* name;
	const char* color;
};
const ChangeKindForms& FormsOf(ChangeKind kind);
// The size an entry adds to its side's total: a file's or a link's size, a
// folder's nothing (what it holds is counted entry by entry).
int64 SizeShare(const Snapshot& side, const SnapshotEntry* entry);

// As `git diff --name-status`: "A", "D", "M" or "R", a tab, the path (for
// R the old path, a tab, the new one), a line feed. A path holding a
// control character, a quote or a backslash is written in double quotes
// with C escapes. With `nulTerminated` every field ends with a NUL instead
// and paths are written as they are.
void WriteNameStatus(const Comparison& comparison, bool nulTerminated, std::string& out,
	const OutputFlush& flush);

// One JSON object per line for each change, then a summary:
// {"record":"change","change":"added"|"removed"|"changed"|"moved",
//  "path":..., ("old_path":... for a move), "changed":["type","size",...],
//  "old":{...}, "new":{...}} where each side holds "type", "size" (bytes)
// or "size_text" (a text listing's), "mtime_ns", "mtime_s" or
// "mtime_text" by the side's precision, and a link's "target".
// {"record":"summary","added":N,"removed":N,"changed":N,"moved":N,
//  "size_change":N or null}
void WriteChangeRecords(const Comparison& comparison, std::string& out, const OutputFlush& flush);

// The time as the listing shows it ("Thu Dec 24 19:58:37 2026"), with the
// nanoseconds after a dot when `withNanoseconds`.
std::string TimeTextOf(const Snapshot& side, const SnapshotEntry& entry, bool withNanoseconds);

#endif
