#include "Snapshot.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <functional>

#include "Workers.h"

namespace {

// Below this many entries a piece is not worth a thread.
constexpr size_t kSmallestPiece = 16384;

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

SnapshotEntry& Snapshot::Add(std::string_view path)
{
	SnapshotEntry& entry = entries.emplace_back();
	entry.pathOffset = Store(path);
	entry.pathLength = static_cast<uint32>(path.size());
	return entry;
}

void Snapshot::SortByPath(int32 threads)
{
	auto before = [this](const SnapshotEntry& a, const SnapshotEntry& b) {
		return PathsInTreeOrder(PathOf(a), PathOf(b));
	};
	// A listing sorted by name is in this order already.
	if (std::is_sorted(entries.begin(), entries.end(), before))
		return;
	if (!SortFoldersOfATree())
		SortAllByPath(threads);
}

// A listing in the walk's order (each folder followed by what it holds, as
// every form of a listing and the walk itself give it) comes into the
// tree's order by sorting each folder's entries by name, and reading the
// tree depth first: a folder's few names lie close together, where a sort
// of all paths at once compares long paths from all over the arena. False,
// with nothing changed, when the entries are in no such order.
bool Snapshot::SortFoldersOfATree()
{
	constexpr uint32 kNone = UINT32_MAX;
	size_t count = entries.size();
	if (count >= kNone)
		return false;
	// Each entry's first entry below it and next one beside it, in the
	// listing's order; the listed folder's own come first.
	std::vector<uint32> firstChild(count, kNone);
	std::vector<uint32> nextSibling(count, kNone);
	std::vector<uint32> lastChild(count, kNone);
	// Where each entry's name starts in its path.
	std::vector<uint32> nameStart(count, 0);
	uint32 rootFirst = kNone;
	uint32 rootLast = kNone;
	std::vector<uint32> above; // the folders above the next entry
	for (uint32 index = 0; index < count; index++) {
		std::string_view path = PathOf(entries[index]);
		while (!above.empty()) {
			std::string_view folder = PathOf(entries[above.back()]);
			if (path.size() > folder.size() && path[folder.size()] == '/'
				&& path.starts_with(folder))
				break;
			above.pop_back();
		}
		// Its folder must be the one met last: nothing else lies between.
		size_t start = above.empty() ? 0 : PathOf(entries[above.back()]).size() + 1;
		if (path.find('/', start) != std::string_view::npos)
			return false;
		nameStart[index] = static_cast<uint32>(start);
		uint32& first = above.empty() ? rootFirst : firstChild[above.back()];
		uint32& last = above.empty() ? rootLast : lastChild[above.back()];
		if (first == kNone)
			first = index;
		else
			nextSibling[last] = index;
		last = index;
		above.push_back(index);
	}
	lastChild.clear();
	lastChild.shrink_to_fit();

	// The entries of each folder in the order of their names, then the
	// tree read depth first.
	auto nameOf = [&](uint32 index) {
		const SnapshotEntry& entry = entries[index];
		return std::string_view(fArena.data() + entry.pathOffset + nameStart[index],
			entry.pathLength - nameStart[index]);
	};
	std::vector<uint32> siblings;
	auto sortedChildren = [&](uint32 first, std::vector<uint32>& into) {
		into.clear();
		for (uint32 child = first; child != kNone; child = nextSibling[child])
			into.push_back(child);
		std::stable_sort(into.begin(), into.end(),
			[&](uint32 a, uint32 b) { return nameOf(a) < nameOf(b); });
	};
	std::vector<uint32> order;
	order.reserve(count);
	// A stack of folders' sorted entries still to emit.
	std::vector<std::vector<uint32>> pending;
	std::vector<size_t> positions;
	pending.emplace_back();
	sortedChildren(rootFirst, pending.back());
	positions.push_back(0);
	while (!pending.empty()) {
		if (positions.back() >= pending.back().size()) {
			pending.pop_back();
			positions.pop_back();
			continue;
		}
		uint32 index = pending.back()[positions.back()++];
		order.push_back(index);
		if (firstChild[index] != kNone) {
			pending.emplace_back();
			sortedChildren(firstChild[index], pending.back());
			positions.push_back(0);
		}
	}
	firstChild = {};
	nextSibling = {};
	nameStart = {};
	// The entries moved into that order in place, a cycle of the
	// permutation at a time, rather than copied: a side holds them once.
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
	return true;
}

void Snapshot::SortAllByPath(int32 threads)
{
	auto before = [this](const SnapshotEntry& a, const SnapshotEntry& b) {
		return PathsInTreeOrder(PathOf(a), PathOf(b));
	};
	size_t count = entries.size();
	size_t pieces = std::min<size_t>(std::max<int32>(threads, 1), count / kSmallestPiece);
	if (pieces <= 1) {
		std::stable_sort(entries.begin(), entries.end(), before);
		return;
	}
	// Pieces sorted side by side, then merged two by two, each round's
	// merges side by side too: the comparisons, which read the paths, are
	// what costs.
	std::vector<size_t> bounds;
	for (size_t piece = 0; piece <= pieces; piece++)
		bounds.push_back(count * piece / pieces);
	auto sides = [&](size_t jobs, const std::function<void(size_t)>& job) {
		std::atomic<size_t> next {0};
		auto work = [&](int32) {
			for (size_t index = next++; index < jobs; index = next++)
				job(index);
		};
		if (RunOnWorkers(static_cast<int32>(jobs), false, work, nullptr) != B_OK || next < jobs)
			work(0);
	};
	sides(pieces, [&](size_t piece) {
		std::stable_sort(entries.begin() + bounds[piece], entries.begin() + bounds[piece + 1],
			before);
	});
	while (bounds.size() > 2) {
		std::vector<size_t> merged;
		size_t merges = (bounds.size() - 1) / 2;
		sides(merges, [&](size_t merge) {
			std::inplace_merge(entries.begin() + bounds[2 * merge],
				entries.begin() + bounds[2 * merge + 1], entries.begin() + bounds[2 * merge + 2],
				before);
		});
		for (size_t index = 0; index < bounds.size(); index += 2)
			merged.push_back(bounds[index]);
		if (merged.back() != bounds.back())
			merged.push_back(bounds.back());
		bounds = std::move(merged);
	}
}

void Snapshot::Append(Snapshot&& part)
{
	uint64 base = fArena.size();
	fArena.insert(fArena.end(), part.fArena.begin(), part.fArena.end());
	for (SnapshotEntry entry : part.entries) {
		entry.pathOffset += base;
		entry.targetOffset += base;
		entries.push_back(entry);
	}
	part = Snapshot();
}

bool Snapshot::FindRepeatedPath(std::string_view* path) const
{
	for (size_t index = 1; index < entries.size(); index++) {
		if (PathOf(entries[index - 1]) == PathOf(entries[index])) {
			*path = PathOf(entries[index]);
			return true;
		}
	}
	return false;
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

int32 DepthOf(std::string_view path)
{
	return static_cast<int32>(std::count(path.begin(), path.end(), '/'));
}
