#include "Comparison.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_map>

#include "ExcludeRules.h"
#include "LocalTime.h"
#include "TextListingReader.h"

namespace {

void ListingUnitsOf(const Snapshot& side, const SnapshotEntry& entry, int64* value, SizeUnit* unit)
{
	if (side.sizePrecision == SizePrecision::kBytes) {
		// As the text listing shows a size in bytes.
		*unit = SizeUnitOf(entry.size);
		*value = entry.size / BytesPerUnit(*unit);
	} else {
		*value = entry.size;
		*unit = entry.sizeUnit;
	}
}

bool IsLink(const SnapshotEntry& entry)
{
	return entry.type == EntryKind::kLink;
}

bool IsFolder(const SnapshotEntry& entry)
{
	return entry.type == EntryKind::kDirectory;
}

// Whether the two may be the same type. A text listing cannot tell a file
// from an empty folder, only a link from the rest: its entry with nothing
// below it is taken for a folder where the other side has an empty one.
bool SameType(const SnapshotEntry& a, const SnapshotEntry& b)
{
	if (a.type == b.type && !a.Has(SnapshotEntry::kVagueType) && !b.Has(SnapshotEntry::kVagueType))
		return true;
	if (a.Has(SnapshotEntry::kVagueType) && b.Has(SnapshotEntry::kVagueType))
		return true;
	// It may have been an empty folder that holds entries now, or one that
	// held entries and is empty now: a folder changes only when its type
	// does, and the text cannot tell that it did.
	if (a.Has(SnapshotEntry::kVagueType))
		return !IsLink(b);
	if (b.Has(SnapshotEntry::kVagueType))
		return !IsLink(a);
	return false;
}

// What pairs a removed entry with an added one as a move: the same file
// (device, inode) and the same type.
struct Identity {
	uint64 device;
	uint64 inode;
	EntryKind type;
	bool operator==(const Identity&) const = default;
};

struct IdentityHash {
	size_t operator()(const Identity& identity) const
	{
		return std::hash<uint64>()((identity.inode * 0x9e3779b97f4a7c15ull ^ identity.device)
			+ static_cast<uint64>(identity.type));
	}
};

Identity IdentityOf(const SnapshotEntry& entry)
{
	return {entry.device, entry.inode, entry.type};
}

} // namespace

bool ExactSize(const Snapshot& side, const SnapshotEntry& entry, int64* size)
{
	if (side.sizePrecision != SizePrecision::kBytes || !entry.Has(SnapshotEntry::kHasSize))
		return false;
	*size = entry.size;
	return true;
}

std::string ListingSizeText(const Snapshot& side, const SnapshotEntry& entry)
{
	if (!entry.Has(SnapshotEntry::kHasSize))
		return "?";
	int64 value;
	SizeUnit unit;
	ListingUnitsOf(side, entry, &value, &unit);
	return std::to_string(value) + std::string(SizeUnitName(unit));
}

Comparison::Comparison(const Snapshot& before, const Snapshot& after,
	const ComparisonSettings& settings) :
	Comparison(*new SnapshotEntries(before), *new SnapshotEntries(after), settings)
{
	fOwnBefore.reset(&fBeforeSide);
	fOwnAfter.reset(&fAfterSide);
}

Comparison::Comparison(SideEntries& beforeSide, SideEntries& afterSide,
	const ComparisonSettings& settings) :
	fBeforeSide(beforeSide),
	fAfterSide(afterSide),
	fSettings(settings)
{
	fBefore.CopyFacts(beforeSide.Facts());
	fAfter.CopyFacts(afterSide.Facts());
	const Snapshot& before = fBefore;
	const Snapshot& after = fAfter;
	// The levels both sides list, and the limit asked for.
	for (int32 limit : {settings.maxDepth, before.coverage.maxDepth, after.coverage.maxDepth}) {
		if (limit > 0 && (fMaxDepth == 0 || limit < fMaxDepth))
			fMaxDepth = limit;
	}
	fLinksListed = before.coverage.linksListed && after.coverage.linksListed;
	std::vector<std::string> globs = settings.excludes;
	for (const Snapshot* side : {&before, &after})
		globs.insert(globs.end(), side->coverage.excludes.begin(), side->coverage.excludes.end());
	fExcludes = std::make_unique<ExcludeRules>(globs);
}

Comparison::~Comparison() = default;

bool Comparison::SizesAreExact() const
{
	return fBefore.sizePrecision == SizePrecision::kBytes
		&& fAfter.sizePrecision == SizePrecision::kBytes;
}

std::string Comparison::PathOf(const Change& change) const
{
	return change.after != nullptr ? fAfter.PathOf(*change.after) : fBefore.PathOf(*change.before);
}

uint32 Comparison::Keep(Snapshot& kept, const SideEntry& entry)
{
	SnapshotEntry copy = *entry.data;
	copy.nameOffset = kept.Store(entry.path);
	copy.nameLength = static_cast<uint32>(entry.path.size());
	copy.folder = Snapshot::kNoFolder;
	if (copy.Has(SnapshotEntry::kHasTarget)) {
		copy.targetOffset = kept.Store(entry.target);
		copy.targetLength = static_cast<uint32>(entry.target.size());
	} else {
		copy.targetOffset = 0;
		copy.targetLength = 0;
	}
	kept.entries.push_back(copy);
	return static_cast<uint32>(kept.entries.size() - 1);
}

void Comparison::Run()
{
	fChanges.clear();
	if (fBefore.isText && !fAfter.isText)
		CheckNames(fAfterSide, fBeforeSide);
	if (fAfter.isText && !fBefore.isText)
		CheckNames(fBeforeSide, fAfterSide);
	for (const Snapshot* side : {&fBefore, &fAfter}) {
		for (const std::string& note : side->notes)
			fNotes.push_back(side->label + ": " + note);
	}
	Merge();
	if (fBefore.hasIdentity && fAfter.hasIdentity)
		FindMoves();
}

// Names that a text listing on the other side cannot hold as they are (a
// line feed; spaces at the end, with data columns; " (S)" at the end): the
// entry, and what the text may have made of it, are left out of the
// comparison, with what lies below them, and the comparison says so once,
// rather than report an entry removed and another added that are one.
void Comparison::CheckNames(SideEntries& exactSide, SideEntries& textSide)
{
	const Snapshot& text = textSide.Facts();
	std::set<std::string>& exactOut = &exactSide == &fBeforeSide ? fBeforeOut : fAfterOut;
	std::set<std::string>& textOut = &textSide == &fBeforeSide ? fBeforeOut : fAfterOut;
	// Which of the odd names' paths the text holds too, found in one pass
	// over it once a name calls for them.
	std::set<std::string> textPaths;
	bool textPathsMade = false;
	int64 leftOut = 0;
	for (const OddName& odd : exactSide.OddNames()) {
		const std::string& path = odd.path;
		size_t slash = path.rfind('/');
		std::string_view name = slash == std::string::npos
			? std::string_view(path)
			: std::string_view(path).substr(slash + 1);
		bool isLink = odd.type == EntryKind::kLink;
		if (name.find('\n') == std::string_view::npos
			&& !(text.dropsTrailingSpaces && name.ends_with(' '))
			&& !(name.ends_with(" (S)") && !isLink))
			continue;
		std::string_view parent = std::string_view(path).substr(0, path.size() - name.size());
		std::vector<std::string> readings;
		if (name.find('\n') != std::string_view::npos) {
			// The first line in its folder, the others wherever the
			// text's structure put them.
			size_t start = 0;
			for (size_t end; start <= name.size(); start = end + 1) {
				end = std::min(name.find('\n', start), name.size());
				std::string piece(name.substr(start, end - start));
				readings.push_back(std::string(parent) + piece);
				if (start > 0)
					readings.push_back(piece);
			}
		}
		if (text.dropsTrailingSpaces && name.ends_with(' ')) {
			size_t kept = name.find_last_not_of(' ');
			readings.push_back(std::string(parent)
				+ std::string(name.substr(0, kept == std::string_view::npos ? 0 : kept + 1)));
		}
		if (name.ends_with(" (S)") && !isLink)
			readings.push_back(std::string(parent) + std::string(name.substr(0, name.size() - 4)));
		if (!textPathsMade) {
			std::set<std::string, std::less<>> wanted;
			for (const OddName& other : exactSide.OddNames())
				wanted.insert(other.path);
			textSide.Restart();
			SideEntry listed;
			while (textSide.Next(&listed)) {
				if (auto found = wanted.find(listed.path); found != wanted.end())
					textPaths.insert(*found);
			}
			textPathsMade = true;
		}
		if (readings.empty() || textPaths.count(path) > 0)
			continue;
		exactOut.insert(path);
		for (std::string& reading : readings) {
			if (!reading.empty())
				textOut.insert(std::move(reading));
		}
		leftOut++;
	}
	if (leftOut > 0) {
		fNotes.push_back(text.label + ": " + std::to_string(leftOut)
			+ (leftOut == 1 ? " name" : " names")
			+ " that the text cannot hold (a line feed, spaces or \" (S)\" at the end) left out "
			  "of the comparison");
	}
}

// Whether the path or a folder above it is in the set.
bool Comparison::IsLeftOut(const std::set<std::string>& out, std::string_view path)
{
	if (out.empty())
		return false;
	for (size_t end = path.find('/'); end != std::string_view::npos;
		 end = path.find('/', end + 1)) {
		if (out.count(std::string(path.substr(0, end))) > 0)
			return true;
	}
	return out.count(std::string(path)) > 0;
}

bool Comparison::SizesDiffer(const SnapshotEntry& before, const SnapshotEntry& after) const
{
	if (!before.Has(SnapshotEntry::kHasSize) || !after.Has(SnapshotEntry::kHasSize))
		return false;
	if (SizesAreExact())
		return before.size != after.size;
	int64 beforeValue, afterValue;
	SizeUnit beforeUnit, afterUnit;
	ListingUnitsOf(fBefore, before, &beforeValue, &beforeUnit);
	ListingUnitsOf(fAfter, after, &afterValue, &afterUnit);
	return beforeValue != afterValue || beforeUnit != afterUnit;
}

// The time of the entry in the given precision, which is the side's own or
// a coarser one; with nanoseconds, its whole seconds.
int64 Comparison::TimeIn(const Snapshot& side, const SnapshotEntry& entry, TimePrecision precision)
{
	int64 seconds = entry.modificationTime;
	if (side.timePrecision == precision || precision == TimePrecision::kSeconds)
		return seconds;
	// As a text listing shows it: the local time's fields.
	if (fLocalTime == nullptr)
		fLocalTime = std::make_unique<LocalTime>();
	std::string text;
	int64 key = -1;
	fLocalTime->Append(text, static_cast<time_t>(seconds));
	LocalTimeKey(text, &key);
	return key;
}

bool Comparison::TimesDiffer(const SnapshotEntry& before, const SnapshotEntry& after)
{
	if (!before.Has(SnapshotEntry::kHasTime) || !after.Has(SnapshotEntry::kHasTime))
		return false;
	TimePrecision precision = std::max(fBefore.timePrecision, fAfter.timePrecision);
	if (precision == TimePrecision::kNanoseconds
		&& before.modificationNanoseconds != after.modificationNanoseconds)
		return true;
	return TimeIn(fBefore, before, precision) != TimeIn(fAfter, after, precision);
}

uint8 Comparison::Differences(const SnapshotEntry& before, std::string_view beforeTarget,
	const SnapshotEntry& after, std::string_view afterTarget)
{
	if (!SameType(before, after))
		return kTypeChanged;
	// A folder on one side is a vague entry's folder too.
	if (before.Has(SnapshotEntry::kVagueType) && IsFolder(after))
		return 0;
	if (after.Has(SnapshotEntry::kVagueType) && IsFolder(before))
		return 0;
	// A folder's size and times follow what it holds, which is compared
	// entry by entry.
	if (IsFolder(before) || IsFolder(after))
		return 0;
	uint8 aspects = 0;
	if (SizesDiffer(before, after))
		aspects |= kSizeChanged;
	if (!fSettings.ignoreTimes && TimesDiffer(before, after))
		aspects |= kTimeChanged;
	if (before.Has(SnapshotEntry::kHasTarget) && after.Has(SnapshotEntry::kHasTarget)
		&& beforeTarget != afterTarget)
		aspects |= kTargetChanged;
	return aspects;
}

// An entry that its side could not look at (a folder readable but not
// searchable, one that went while it was read) has no size or time where
// the other entries of its side have them: whether it changed is not
// known, which is said rather than taken for "the same".
void Comparison::CheckLooked(const SnapshotEntry& before, const SnapshotEntry& after,
	std::string_view path)
{
	if (IsFolder(before) || IsFolder(after))
		return;
	auto lacks = [&](const SnapshotEntry& entry) {
		// A text shows no size for a link, only SYMLINK.
		bool sizes = fBefore.sizePrecision != SizePrecision::kNone
			&& fAfter.sizePrecision != SizePrecision::kNone
			&& !(IsLink(entry) && (fBefore.isText || fAfter.isText));
		bool times = !fSettings.ignoreTimes && fBefore.timePrecision != TimePrecision::kNone
			&& fAfter.timePrecision != TimePrecision::kNone;
		return (sizes && !entry.Has(SnapshotEntry::kHasSize))
			|| (times && !entry.Has(SnapshotEntry::kHasTime));
	};
	if (lacks(before))
		fUncompared.push_back(fBefore.label + ": " + std::string(path));
	else if (lacks(after))
		fUncompared.push_back(fAfter.label + ": " + std::string(path));
}

void Comparison::Merge()
{
	fBeforeSide.Restart();
	fAfterSide.Restart();
	SideEntry old;
	SideEntry now;
	bool hasOld = fBeforeSide.Next(&old);
	bool hasNow = fAfterSide.Next(&now);
	// The changes as places among the kept entries of each side, made
	// pointers once the sides are done.
	struct Kept {
		ChangeKind kind;
		uint8 aspects;
		uint32 before;
		uint32 after;
	};
	constexpr uint32 kNone = UINT32_MAX;
	std::vector<Kept> kept;
	// Below a folder that one side could not read, nothing is compared.
	std::string skipped;
	auto isSkipped = [&](std::string_view path) {
		return !skipped.empty() && path.starts_with(skipped);
	};
	// An excluded entry is left out with what lies below it, as the walk
	// leaves it.
	std::string excluded;
	auto isExcluded = [&](std::string_view path) {
		if (fExcludes->IsEmpty())
			return false;
		if (!excluded.empty() && path.starts_with(excluded))
			return true;
		size_t slash = path.rfind('/');
		std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
		if (!fExcludes->Excludes(name, path))
			return false;
		excluded.assign(path);
		excluded += '/';
		return true;
	};
	// What a side's own scope leaves out of the other is counted, to be
	// said: a text without nested lines, a listing without links.
	int64 deeperOut = 0;
	int64 linksOut = 0;
	bool depthOfASide =
		fMaxDepth > 0 && (fSettings.maxDepth == 0 || fMaxDepth < fSettings.maxDepth);
	auto isOut = [&](const SideEntry& side, const std::set<std::string>& out) {
		std::string_view path = side.path;
		const SnapshotEntry& entry = *side.data;
		if (isSkipped(path))
			return true;
		if (fMaxDepth > 0 && static_cast<int32>(entry.depth) >= fMaxDepth) {
			deeperOut += depthOfASide ? 1 : 0;
			return true;
		}
		if (IsLink(entry) && !fLinksListed) {
			linksOut++;
			return true;
		}
		return isExcluded(path) || IsLeftOut(out, path);
	};
	auto noteUnread = [&](const Snapshot& side, const SideEntry& entry) {
		if (!entry.data->Has(SnapshotEntry::kUnreadable))
			return;
		fUnreadFolders.push_back(side.label + ": " + std::string(entry.path));
		skipped.assign(entry.path);
		skipped += '/';
	};

	while (hasOld || hasNow) {
		int order = !hasOld ? 1 : !hasNow ? -1 : ComparePaths(old.path, now.path);
		if (order < 0) {
			if (!isOut(old, fBeforeOut)) {
				kept.push_back({ChangeKind::kRemoved, 0, Keep(fBefore, old), kNone});
				noteUnread(fBefore, old);
			}
			hasOld = fBeforeSide.Next(&old);
		} else if (order > 0) {
			if (!isOut(now, fAfterOut)) {
				kept.push_back({ChangeKind::kAdded, 0, kNone, Keep(fAfter, now)});
				noteUnread(fAfter, now);
			}
			hasNow = fAfterSide.Next(&now);
		} else {
			// A link that one side does not list is compared as absent
			// there.
			bool oldOut = isOut(old, fBeforeOut);
			bool nowOut = isOut(now, fAfterOut);
			if (oldOut && nowOut) {
			} else if (oldOut || nowOut) {
				if (!isSkipped(old.path)) {
					kept.push_back(oldOut
							? Kept {ChangeKind::kAdded, 0, kNone, Keep(fAfter, now)}
							: Kept {ChangeKind::kRemoved, 0, Keep(fBefore, old), kNone});
				}
			} else {
				if (uint8 aspects = Differences(*old.data, old.target, *now.data, now.target);
					aspects != 0)
					kept.push_back(
						{ChangeKind::kChanged, aspects, Keep(fBefore, old), Keep(fAfter, now)});
				else
					CheckLooked(*old.data, *now.data, old.path);
				noteUnread(fBefore, old);
				noteUnread(fAfter, now);
			}
			hasOld = fBeforeSide.Next(&old);
			hasNow = fAfterSide.Next(&now);
		}
	}
	fChanges.reserve(kept.size());
	for (const Kept& change : kept) {
		fChanges.push_back({change.kind, change.aspects,
			change.before == kNone ? nullptr : &fBefore.entries[change.before],
			change.after == kNone ? nullptr : &fAfter.entries[change.after]});
	}
	NoteScope(deeperOut, linksOut);
}

// Says what one side's scope left out of the comparison, naming the side:
// otherwise files added below the top level of a text listed without its
// subfolders, or a link added beside one listed without links, would pass
// for "no differences".
void Comparison::NoteScope(int64 deeperOut, int64 linksOut)
{
	auto counted = [](int64 count, const char* one, const char* many) {
		return std::to_string(count) + " " + (count == 1 ? one : many);
	};
	for (const Snapshot* side : {&fBefore, &fAfter}) {
		if (deeperOut > 0 && side->coverage.maxDepth == fMaxDepth) {
			fNotes.push_back(side->label + ": "
				+ (fMaxDepth == 1 ? std::string("lists the top level only")
								  : "lists " + std::to_string(fMaxDepth) + " levels only")
				+ (side->isText && fMaxDepth == 1 ? " (no line of it is nested)" : "") + ": "
				+ counted(deeperOut, "entry", "entries") + " below left out of the comparison");
			deeperOut = 0;
		}
		if (linksOut > 0 && !side->coverage.linksListed) {
			fNotes.push_back(side->label + ": lists no links: " + counted(linksOut, "link", "links")
				+ " left out of the comparison");
			linksOut = 0;
		}
	}
}

// A removed entry and an added one with the same (device, inode) and type,
// and the same birth time where both sides know it, are one entry that
// moved. Each removed entry pairs with one added entry at most, in the
// order of their paths, so that of a file's hard links only those that
// went away and came elsewhere count as moves. The removed entries are
// grouped by identity, and within a group by birth time, each in the order
// of their paths: an added entry takes the first one left that it may be,
// so that many entries of one identity (a file's hard links renamed, an
// inode number used again for many files) cost no more than as many of
// different ones.
void Comparison::FindMoves()
{
	// The removed and the added entries that carry an identity, each in
	// the order of identity, then of path (the changes' order).
	struct Side {
		Identity identity;
		int64 birth;
		size_t index;
	};
	auto byIdentity = [](const Side& a, const Side& b) {
		if (a.identity.device != b.identity.device)
			return a.identity.device < b.identity.device;
		if (a.identity.inode != b.identity.inode)
			return a.identity.inode < b.identity.inode;
		if (a.identity.type != b.identity.type)
			return a.identity.type < b.identity.type;
		return a.index < b.index;
	};
	std::vector<Side> removed;
	std::vector<Side> added;
	for (size_t index = 0; index < fChanges.size(); index++) {
		const Change& change = fChanges[index];
		if (change.kind == ChangeKind::kRemoved && change.before->Has(SnapshotEntry::kHasIdentity))
			removed.push_back({IdentityOf(*change.before), change.before->birthTime, index});
		else if (change.kind == ChangeKind::kAdded
			&& change.after->Has(SnapshotEntry::kHasIdentity))
			added.push_back({IdentityOf(*change.after), change.after->birthTime, index});
	}
	if (removed.empty() || added.empty())
		return;
	std::sort(removed.begin(), removed.end(), byIdentity);
	std::sort(added.begin(), added.end(), byIdentity);

	std::vector<bool> gone(fChanges.size(), false);
	bool anyMove = false;
	auto pair = [&](size_t oldIndex, size_t newIndex) {
		Change& change = fChanges[newIndex];
		change.kind = ChangeKind::kMoved;
		change.before = fChanges[oldIndex].before;
		change.aspects = Differences(*change.before, fBefore.TargetOf(*change.before),
							 *change.after, fAfter.TargetOf(*change.after))
			& ~kTypeChanged;
		gone[oldIndex] = true;
		anyMove = true;
	};
	// The same number on a new file, made after the old one went, has
	// another birth time: only one that is not known, or the same, pairs.
	auto mayPair = [](int64 oldBirth, int64 newBirth) {
		return oldBirth == kNoTime || newBirth == kNoTime || oldBirth == newBirth;
	};
	// A group's removed entries by birth time, each time's in the order of
	// their paths, with the first of each that may still be unpaired.
	struct Births {
		int64 birth;
		size_t begin;
		size_t end;
		size_t cursor;
	};
	std::vector<Side> byBirth;
	std::vector<Births> births;
	auto firstLeft = [&](const Side* list, size_t count, size_t& cursor) {
		while (cursor < count && gone[list[cursor].index])
			cursor++;
		return cursor < count ? list[cursor].index : SIZE_MAX;
	};
	size_t r = 0;
	size_t a = 0;
	while (r < removed.size() && a < added.size()) {
		const Identity& identity = removed[r].identity;
		if (!(identity == added[a].identity)) {
			if (byIdentity(removed[r], added[a]))
				r++;
			else
				a++;
			continue;
		}
		size_t rEnd = r;
		while (rEnd < removed.size() && removed[rEnd].identity == identity)
			rEnd++;
		size_t aEnd = a;
		while (aEnd < added.size() && added[aEnd].identity == identity)
			aEnd++;
		if (rEnd - r == 1 && aEnd - a == 1) {
			// The usual case: one entry of that identity went, one came.
			if (mayPair(removed[r].birth, added[a].birth))
				pair(removed[r].index, added[a].index);
			r = rEnd;
			a = aEnd;
			continue;
		}
		byBirth.assign(removed.begin() + r, removed.begin() + rEnd);
		std::stable_sort(byBirth.begin(), byBirth.end(),
			[](const Side& x, const Side& y) { return x.birth < y.birth; });
		births.clear();
		for (size_t at = 0; at < byBirth.size(); at++) {
			if (births.empty() || births.back().birth != byBirth[at].birth)
				births.push_back({byBirth[at].birth, at, at, at});
			births.back().end = at + 1;
		}
		auto left = [&](int64 birth) {
			auto found = std::lower_bound(births.begin(), births.end(), birth,
				[](const Births& entry, int64 key) { return entry.birth < key; });
			if (found == births.end() || found->birth != birth)
				return SIZE_MAX;
			size_t cursor = found->cursor - found->begin;
			size_t index =
				firstLeft(byBirth.data() + found->begin, found->end - found->begin, cursor);
			found->cursor = found->begin + cursor;
			return index;
		};
		size_t allCursor = 0;
		for (; a < aEnd; a++) {
			size_t old = added[a].birth == kNoTime
				? firstLeft(removed.data() + r, rEnd - r, allCursor)
				: std::min(left(added[a].birth), left(kNoTime));
			if (old != SIZE_MAX)
				pair(old, added[a].index);
		}
		r = rEnd;
	}
	if (!anyMove)
		return;
	size_t kept = 0;
	for (size_t index = 0; index < fChanges.size(); index++) {
		if (!gone[index])
			fChanges[kept++] = fChanges[index];
	}
	fChanges.resize(kept);
}
