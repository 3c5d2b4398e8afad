#include "Snapshot.h"

#include <algorithm>
#include <cstring>

namespace {

struct TypeNameEntry {
	EntryType type;
	const char* name;
};

// The names of the JSON Lines form.
constexpr TypeNameEntry kTypeNames[] = {
	{EntryType::kFile, "file"},
	{EntryType::kDirectory, "dir"},
	{EntryType::kLink, "link"},
	{EntryType::kFifo, "fifo"},
	{EntryType::kSocket, "socket"},
	{EntryType::kCharDevice, "char"},
	{EntryType::kBlockDevice, "block"},
	{EntryType::kUnknown, "unknown"},
};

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

void Snapshot::SortByPath()
{
	auto before = [this](const SnapshotEntry& a, const SnapshotEntry& b) {
		return PathsInTreeOrder(PathOf(a), PathOf(b));
	};
	// A listing sorted by name is in this order already.
	if (std::is_sorted(entries.begin(), entries.end(), before))
		return;
	std::stable_sort(entries.begin(), entries.end(), before);
}

void Snapshot::AddNote(const std::string& note)
{
	if (std::find(notes.begin(), notes.end(), note) == notes.end())
		notes.push_back(note);
}

int ComparePaths(std::string_view a, std::string_view b)
{
	size_t common = std::min(a.size(), b.size());
	auto [inA, inB] = std::mismatch(a.begin(), a.begin() + common, b.begin());
	if (inA == a.begin() + common)
		return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
	return OrderOf(*inA) < OrderOf(*inB) ? -1 : 1;
}

bool PathsInTreeOrder(std::string_view a, std::string_view b)
{
	return ComparePaths(a, b) < 0;
}

int32 DepthOf(std::string_view path)
{
	return static_cast<int32>(std::count(path.begin(), path.end(), '/'));
}

const char* TypeName(EntryType type)
{
	for (const TypeNameEntry& entry : kTypeNames) {
		if (entry.type == type)
			return entry.name;
	}
	return "unknown";
}

bool TypeFromName(std::string_view name, EntryType* type)
{
	for (const TypeNameEntry& entry : kTypeNames) {
		if (name == entry.name) {
			*type = entry.type;
			return true;
		}
	}
	return false;
}
