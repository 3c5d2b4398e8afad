#ifndef FOLDTALLY_COMPARE_COMPARISON_H
#define FOLDTALLY_COMPARE_COMPARISON_H

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <SupportDefs.h>

#include "EntryRuns.h"
#include "Snapshot.h"

class ExcludeRules;
class LocalTime;

enum class ChangeKind : uint8 {
	kAdded,
	kRemoved,
	kChanged,
	kMoved
};

// What differs between the two sides of a changed (or moved) entry.
enum ChangeAspect : uint8 {
	kTypeChanged = 1 << 0,
	kSizeChanged = 1 << 1,
	kTimeChanged = 1 << 2,
	kTargetChanged = 1 << 3,
};

// One difference. `before` is the old side's entry (null for an added one),
// `after` the new side's (null for a removed one); a moved entry has both,
// at different paths.
struct Change {
	ChangeKind kind = ChangeKind::kAdded;
	uint8 aspects = 0;
	const SnapshotEntry* before = nullptr;
	const SnapshotEntry* after = nullptr;
};

struct ComparisonSettings {
	// Compare sizes and types only: a copy keeps names and sizes, not
	// always times.
	bool ignoreTimes = false;
	// 0: no limit; N: entries at depth < N.
	int32 maxDepth = 0;
	// Globs as foldtally-list's --exclude takes them: what they match, and
	// what lies below it, is left out of both sides.
	std::vector<std::string> excludes;
};

// Matches the entries of two sides by path (each given in the tree's order,
// in one merge) and finds what was added, removed and changed; then, where both
// sides carry (device, inode), pairs a removed entry with an added one of
// the same identity and type as a move. Folders differ only in type: what
// they hold is compared entry by entry.
//
// Sizes and times compare at the coarser precision of the two sides: a text
// listing's units and seconds in local time, a folder's seconds. Entries
// that one side does not list at all (links, deeper levels) are left out of
// both, and nothing is compared below a folder that one side could not
// read.
//
// Only the changes are kept: each entry of one is copied, with its whole
// path as its name, into Before() or After(), which also say what each side
// is; every other entry is let go once matched.
class Comparison {
public:
	Comparison(SideEntries& before, SideEntries& after, const ComparisonSettings& settings);
	// Two snapshots sorted by path.
	Comparison(const Snapshot& before, const Snapshot& after, const ComparisonSettings& settings);
	~Comparison();

	void Run();

	const Snapshot& Before() const { return fBefore; }
	const Snapshot& After() const { return fAfter; }
	// In the tree's order of their paths (the new path for a move).
	const std::vector<Change>& Changes() const { return fChanges; }
	// Folders whose entries one side could not read, as "LABEL: PATH".
	const std::vector<std::string>& UnreadFolders() const { return fUnreadFolders; }
	// Entries found on both sides that one could not look at (no size or
	// time where its side has them), so that a change is not known, as
	// "LABEL: PATH".
	const std::vector<std::string>& Uncompared() const { return fUncompared; }
	// What the comparison could not tell exactly, once each.
	const std::vector<std::string>& Notes() const { return fNotes; }
	// Whether both sides know every size to the byte.
	bool SizesAreExact() const;
	// The path a change is shown at: the new one, or the old one of a
	// removed entry.
	std::string PathOf(const Change& change) const;

private:
	uint8 Differences(const SnapshotEntry& before, std::string_view beforeTarget,
		const SnapshotEntry& after, std::string_view afterTarget);
	bool SizesDiffer(const SnapshotEntry& before, const SnapshotEntry& after) const;
	bool TimesDiffer(const SnapshotEntry& before, const SnapshotEntry& after);
	void CheckLooked(const SnapshotEntry& before, const SnapshotEntry& after,
		std::string_view path);
	int64 TimeIn(const Snapshot& side, const SnapshotEntry& entry, TimePrecision precision);
	void Merge();
	void FindMoves();
	void NoteScope(int64 deeperOut, int64 linksOut);
	void CheckNames(SideEntries& exact, SideEntries& text);
	static bool IsLeftOut(const std::set<std::string>& out, std::string_view path);
	// Copies the entry into its side's kept entries; returns its place.
	static uint32 Keep(Snapshot& kept, const SideEntry& entry);

	std::unique_ptr<SideEntries> fOwnBefore;
	std::unique_ptr<SideEntries> fOwnAfter;
	SideEntries& fBeforeSide;
	SideEntries& fAfterSide;
	// What each side is, and the entries of the changes.
	Snapshot fBefore;
	Snapshot fAfter;
	ComparisonSettings fSettings;
	int32 fMaxDepth = 0;
	bool fLinksListed = true;
	std::vector<Change> fChanges;
	std::vector<std::string> fUnreadFolders;
	std::vector<std::string> fUncompared;
	std::vector<std::string> fNotes;
	// Paths of each side left out, with what lies below them: names that a
	// text listing on the other side cannot hold, and what it made of them.
	std::set<std::string> fBeforeOut;
	std::set<std::string> fAfterOut;
	std::unique_ptr<LocalTime> fLocalTime;
	// The globs asked for and those either side was listed without.
	std::unique_ptr<ExcludeRules> fExcludes;
};

// The size in bytes when the side knows it to the byte.
bool ExactSize(const Snapshot& side, const SnapshotEntry& entry, int64* size);
// The size as a text listing shows it ("1 Ko"), from either kind of side.
std::string ListingSizeText(const Snapshot& side, const SnapshotEntry& entry);

#endif
