#ifndef FOLDTALLY_COMPARE_CHANGE_VOCABULARY_H
#define FOLDTALLY_COMPARE_CHANGE_VOCABULARY_H

// The words of what a comparison says, which each of its outputs (the name
// status, the JSON records, the tree) writes the same: the kinds of change,
// their letters, names and colours, the counts and the size change, and an
// entry's time as the listing shows it.

#include <array>
#include <iterator>
#include <string>

#include <SupportDefs.h>

#include "Comparison.h"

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

// The time as the listing shows it ("Thu Dec 24 19:58:37 2026"), with the
// nanoseconds after a dot when `withNanoseconds`.
std::string TimeTextOf(const Snapshot& side, const SnapshotEntry& entry, bool withNanoseconds);

#endif
