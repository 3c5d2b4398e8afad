#include "Snapshot.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>

#include "Workers.h"

namespace {

// "/" below every byte a name may hold (a name holds neither "/" nor NUL).
inline unsigned OrderOf(char byte)
{
	return byte == '/' ? 0u : static_cast<unsigned char>(byte);
}

} // namespace

uint64 Snapshot::Store(std::string_view bytes)
{
	uint64 offset = fArena.size();
	fArena.insert(fArena.end(), bytes.begin(), bytes.end());
	return offset;
}

void Snapshot::AppendPath(const SnapshotEntry& entry, std::string& out) const
{
	// The names from the entry up, then turned about in place.
	size_t start = out.size();
	for (const SnapshotEntry* at = &entry;;) {
		std::string_view name = NameOf(*at);
		out.append(name.rbegin(), name.rend());
		if (at->folder == kNoFolder)
			break;
		out += '/';
		at = &entries[at->folder];
	}
	std::reverse(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
}

std::string Snapshot::PathOf(const SnapshotEntry& entry) const
{
	std::string path;
	AppendPath(entry, path);
	return path;
}

SnapshotEntry& Snapshot::AddChild(uint32 folder, std::string_view name, const SnapshotEntry& data)
{
	SnapshotEntry entry = data;
	entry.nameOffset = Store(name);
	entry.nameLength = static_cast<uint32>(name.size());
	entry.folder = folder;
	entry.depth = folder == kNoFolder ? 0 : entries[folder].depth + 1;
	return entries.emplace_back(entry);
}

SnapshotEntry& Snapshot::Add(std::string_view path, const SnapshotEntry& data)
{
	uint32 folder = kNoFolder;
	size_t depth = 0;
	size_t start = 0;
	// Its folders, each the one of the last entry's chain at that depth
	// while they agree, else a place held for it.
	for (size_t slash; (slash = path.find('/', start)) != std::string_view::npos;
		 start = slash + 1, depth++) {
		std::string_view name = path.substr(start, slash - start);
		if (depth < fChain.size() && entries[fChain[depth]].folder == folder
			&& NameOf(entries[fChain[depth]]) == name) {
			folder = fChain[depth];
			continue;
		}
		fChain.resize(depth);
		SnapshotEntry placeholder;
		placeholder.type = EntryKind::kDirectory;
		placeholder.flags = SnapshotEntry::kPlaceholder;
		AddChild(folder, name, placeholder);
		folder = static_cast<uint32>(entries.size() - 1);
		fChain.push_back(folder);
	}
	std::string_view name = path.substr(start);
	// A folder whose place was held, below which entries came first.
	if (depth < fChain.size()) {
		SnapshotEntry& held = entries[fChain[depth]];
		if (held.Has(SnapshotEntry::kPlaceholder) && held.folder == folder
			&& NameOf(held) == name) {
			uint64 nameOffset = held.nameOffset;
			held = data;
			held.nameOffset = nameOffset;
			held.nameLength = static_cast<uint32>(name.size());
			held.folder = folder;
			held.depth = static_cast<uint32>(depth);
			fChain.resize(depth + 1);
			return held;
		}
	}
	fChain.resize(depth);
	SnapshotEntry& entry = AddChild(folder, name, data);
	fChain.push_back(static_cast<uint32>(entries.size() - 1));
	return entry;
}

// Each folder's entries sorted by name and the tree read depth first, the
// places of one name in one folder joined into one (the entry itself, when
// one of them is an entry; two entries of one path are a fault of the
// listing, said in RepeatedPath()). The entries are then moved into that
// order in place.
void Snapshot::SortByPath(int32)
{
	constexpr uint32 kNone = UINT32_MAX;
	size_t count = entries.size();
	fRepeated.clear();
	fWithoutFolder.clear();
	if (count == 0)
		return;
	// Each folder's entries, in the order they came: the first, and each
	// one's next; the listed folder's own at `count`.
	std::vector<uint32> firstChild(count + 1, kNone);
	std::vector<uint32> nextSibling(count, kNone);
	for (size_t index = count; index-- > 0;) {
		uint32 folder =
			entries[index].folder == kNoFolder ? static_cast<uint32>(count) : entries[index].folder;
		nextSibling[index] = firstChild[folder];
		firstChild[folder] = static_cast<uint32>(index);
	}
	// What became of each entry: its new place, or that of the entry it was
	// joined into.
	std::vector<uint32> placeOf(count, kNone);
	std::vector<uint32> order;
	order.reserve(count);
	std::vector<uint32> joined; // the entries joined into others
	auto nameLess = [&](uint32 a, uint32 b) { return NameOf(entries[a]) < NameOf(entries[b]); };
	// The folders still to go through: each one's sorted entries, and how
	// far they were emitted.
	struct Level {
		std::vector<uint32> children;
		size_t next = 0;
	};
	std::vector<Level> stack;
	// The entries of `folders` (one folder's places), sorted, with those of
	// one name joined.
	auto children = [&](const std::vector<uint32>& folders, Level& level) {
		level.children.clear();
		level.next = 0;
		for (uint32 folder : folders) {
			for (uint32 child = firstChild[folder]; child != kNone; child = nextSibling[child])
				level.children.push_back(child);
		}
		std::stable_sort(level.children.begin(), level.children.end(), nameLess);
	};
	std::vector<uint32> top = {static_cast<uint32>(count)};
	stack.emplace_back();
	children(top, stack.back());
	std::vector<uint32> places;
	while (!stack.empty()) {
		Level& level = stack.back();
		if (level.next >= level.children.size()) {
			stack.pop_back();
			continue;
		}
		// The entries of one name here: the first entry among them stands
		// for all.
		size_t first = level.next;
		size_t end = first + 1;
		while (end < level.children.size()
			&& NameOf(entries[level.children[end]]) == NameOf(entries[level.children[first]]))
			end++;
		places.assign(level.children.begin() + static_cast<std::ptrdiff_t>(first),
			level.children.begin() + static_cast<std::ptrdiff_t>(end));
		level.next = end;
		uint32 kept = places[0];
		size_t real = 0;
		for (uint32 place : places) {
			if (entries[place].Has(SnapshotEntry::kPlaceholder))
				continue;
			if (real++ == 0)
				kept = place;
		}
		if (real > 1 && fRepeated.empty())
			fRepeated = PathOf(entries[kept]);
		if (real == 0 && fWithoutFolder.empty())
			fWithoutFolder = PathOf(entries[kept]);
		uint32 newPlace = static_cast<uint32>(order.size());
		order.push_back(kept);
		for (uint32 place : places) {
			placeOf[place] = newPlace;
			if (place != kept)
				joined.push_back(place);
		}
		bool holds = false;
		for (uint32 place : places)
			holds = holds || firstChild[place] != kNone;
		if (holds) {
			stack.emplace_back();
			children(places, stack.back());
		}
	}
	firstChild = {};
	nextSibling = {};
	// The entries joined into others go last, to be dropped.
	for (uint32 index : joined)
		order.push_back(index);
	for (SnapshotEntry& entry : entries) {
		if (entry.folder != kNoFolder)
			entry.folder = placeOf[entry.folder];
	}
	// Moved into that order in place, a cycle of the permutation at a
	// time, rather than copied: a side holds them once.
	std::vector<bool> placed(count, false);
	for (uint32 start = 0; start < count; start++) {
		if (placed[start])
			continue;
		SnapshotEntry first = entries[start];
		uint32 at = start;
		while (order[at] != start) {
			entries[at] = entries[order[at]];
			placed[at] = true;
			at = order[at];
		}
		entries[at] = first;
		placed[at] = true;
	}
	entries.resize(count - joined.size());
	fChain.clear();
}

void Snapshot::Take(std::string_view path, const SnapshotEntry& data, std::string_view target)
{
	SnapshotEntry entry = data;
	if (entry.Has(SnapshotEntry::kHasTarget)) {
		entry.targetOffset = Store(target);
		entry.targetLength = static_cast<uint32>(target.size());
	}
	Add(path, entry);
}

void Snapshot::CopyFacts(const Snapshot& from)
{
	label = from.label;
	sizePrecision = from.sizePrecision;
	timePrecision = from.timePrecision;
	hasIdentity = from.hasIdentity;
	isText = from.isText;
	dropsTrailingSpaces = from.dropsTrailingSpaces;
	coverage = from.coverage;
	listedAt = from.listedAt;
	notes = from.notes;
}

void Snapshot::ClearEntries()
{
	entries.clear();
	fArena.clear();
	fChain.clear();
}

void Snapshot::AddNote(const std::string& note)
{
	if (std::find(notes.begin(), notes.end(), note) == notes.end())
		notes.push_back(note);
}

int ComparePaths(std::string_view a, std::string_view b)
{
	// The first byte that differs, found eight bytes at a time: paths of
	// one folder share long beginnings.
	size_t common = std::min(a.size(), b.size());
	size_t at = 0;
	for (; at + sizeof(uint64) <= common; at += sizeof(uint64)) {
		uint64 wordA;
		uint64 wordB;
		memcpy(&wordA, a.data() + at, sizeof(wordA));
		memcpy(&wordB, b.data() + at, sizeof(wordB));
		if (wordA != wordB) {
			// In memory order, which on a little-endian machine is the
			// words' low bytes first.
			uint64 difference = wordA ^ wordB;
			if constexpr (std::endian::native == std::endian::little)
				at += static_cast<size_t>(std::countr_zero(difference)) / 8;
			else
				at += static_cast<size_t>(std::countl_zero(difference)) / 8;
			return OrderOf(a[at]) < OrderOf(b[at]) ? -1 : 1;
		}
	}
	for (; at < common; at++) {
		if (a[at] != b[at])
			return OrderOf(a[at]) < OrderOf(b[at]) ? -1 : 1;
	}
	return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool PathsInTreeOrder(std::string_view a, std::string_view b)
{
	return ComparePaths(a, b) < 0;
}
