#include "TextWriter.h"

#include <SystemMemory.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <memory>
#include <optional>
#include <vector>

#include "ListingLines.h"
#include "LocalTime.h"
#include "Workers.h"

namespace {

// Data start this many bytes after the end of the longest line.
constexpr int32 kDataColumnGap = 20;
// With data, every line counts this many bytes more when the longest is
// found, as the listing always has: the data column lies that much further.
constexpr int32 kDataLineAllowance = 4;
// What the tree part adds before the name of an entry below the top, and
// after a link's.
constexpr int32 kConnectorLength = static_cast<int32>(kBranchConnector.size());
static_assert(kBranchConnector.size() == kCornerConnector.size());
constexpr int32 kLinkMarkLength = static_cast<int32>(kLinkMark.size());

// The column that `folder`'s entry draws in the lines of the folders below
// it, its parent's corner being `parentCorner`: a bar unless the entry drew
// the corner.
std::string_view ColumnOf(const ListedFolder& folder, uint32 parentCorner)
{
	return ColumnBelow(folder.index == parentCorner);
}

// The columns part of the prefix of `folder`'s entries' lines: one column
// for each of its ancestors below the top, the top's entries having none.
std::string AncestorPrefix(const ListedFolder& folder)
{
	std::vector<std::string_view> columns;
	for (const ListedFolder* at = &folder; at->parent != nullptr && at->parent->depth >= 1;
		 at = at->parent)
		columns.push_back(ColumnOf(*at, CornerOf(*at->parent)));
	std::string prefix;
	for (auto it = columns.rbegin(); it != columns.rend(); ++it)
		prefix += *it;
	return prefix;
}

// The length of the longest line of the listing, its line feed counted.
int32 LongestLine(const ListedTree& tree, bool anyData)
{
	int32 longest = 0;
	int32 extra = 1 + (anyData ? kDataLineAllowance : 0);
	// The ancestor prefix length of each folder on the way down, and its
	// corner.
	struct Level {
		const ListedFolder* folder;
		int32 ancestors;
		uint32 corner;
	};
	std::vector<Level> stack {{tree.root, 0, CornerOf(*tree.root)}};
	std::vector<size_t> next {0};
	while (!stack.empty()) {
		auto [folder, ancestors, corner] = stack.back();
		size_t& at = next.back();
		if (at >= folder->entries.size()) {
			stack.pop_back();
			next.pop_back();
			continue;
		}
		uint32 index = static_cast<uint32>(at++);
		const ListedEntry& entry = folder->entries[index];
		if (entry.excluded)
			continue;
		int32 prefix = folder->depth >= 1 ? ancestors + kConnectorLength : 0;
		int32 line = prefix + entry.nameLength
			+ (entry.kind == EntryKind::kLink ? kLinkMarkLength : 0) + extra;
		longest = std::max(longest, line);
		if (entry.folder != nullptr && !entry.folder->entries.empty()) {
			int32 below = ancestors;
			if (folder->depth >= 1)
				below += static_cast<int32>(ColumnBelow(index == corner).size());
			stack.push_back({entry.folder, below, CornerOf(*entry.folder)});
			next.push_back(0);
		}
	}
	return longest;
}

class TextFormatter : public RecordFormatter {
public:
	// `spilled`: each line's data after a NUL, not at the column; the
	// longest line is counted instead.
	TextFormatter(const TextSettings& settings, int32 dataColumn, bool spilled = false) :
		fSettings(settings),
		fDataColumn(dataColumn),
		fSpilled(spilled)
	{
		// Only when a time is shown: making one fills a table of a
		// mebibyte.
		if (settings.createtime || settings.modifiedtime)
			fLocalTime.emplace();
	}

	RecordEstimate Estimate() const override
	{
		if (!fSettings.AnyData() || fSpilled)
			return {static_cast<size_t>(6 + (fSpilled ? 17 : 0) + (fSettings.createtime ? 28 : 0)
						+ (fSettings.modifiedtime ? 28 : 0)),
				2, 1};
		return {static_cast<size_t>(std::max(fDataColumn, 0)) + 16 + (fSettings.createtime ? 28 : 0)
				+ (fSettings.modifiedtime ? 28 : 0),
			0, 0};
	}

	void AppendPiece(PieceText& text, std::span<const Segment> segments) const override;
	// The longest line of a spilled text made so far, its line feed and
	// the allowance for data counted.
	int32 LongestLine() const { return fLongestPart.load() + 1 + kDataLineAllowance; }

private:
	void AppendLine(PieceText& text, const std::string& prefix, const ListedFolder& folder,
		const ListedEntry& entry, bool corner) const;

	TextSettings fSettings;
	int32 fDataColumn;
	bool fSpilled;
	mutable std::atomic<int32> fLongestPart {0};
	// Shared by the threads that make the pieces.
	mutable std::optional<LocalTime> fLocalTime;
};

void TextFormatter::AppendLine(PieceText& text, const std::string& prefix,
	const ListedFolder& folder, const ListedEntry& entry, bool corner) const
{
	size_t most = prefix.size() + kMostTreePartBytes + entry.nameLength + 1;
	if (fSettings.AnyData())
		most += static_cast<size_t>(std::max(fDataColumn, 0)) + kMostDataBytes + 1;
	char* lineStart = text.Room(most);
	char* at = PutTreePart(lineStart, prefix, folder, entry, corner);
	if (fSpilled) {
		int32 part = static_cast<int32>(at - lineStart);
		int32 longest = fLongestPart.load(std::memory_order_relaxed);
		while (part > longest && !fLongestPart.compare_exchange_weak(longest, part)) {
		}
		*at++ = '\0';
	}
	if (fSettings.AnyData()) {
		if (!fSpilled)
			at = MoveBy(lineStart, at, fDataColumn);
		const EntryData* data = folder.DataOf(entry);
		if (fSettings.du && data != nullptr && entry.folder != nullptr)
			at = PutSizeText(at, entry.folder->totalSize);
		else
			at = PutSizeColumn(at, entry, data, fSettings.size);
		at = PutTimeColumns(at, data, fSettings.createtime, fSettings.modifiedtime,
			fLocalTime ? &*fLocalTime : nullptr);
	}
	*at++ = '\n';
	text.Took(at);
}

void TextFormatter::AppendPiece(PieceText& text, std::span<const Segment> segments) const
{
	// The folders from the one whose prefix was made last up, with the
	// length of each one's prefix and its corner: down a level the prefix
	// gains a column, back up at an ancestor it is cut to the ancestor's
	// length (a folder's prefix starts with each of its ancestors');
	// anywhere else it is made afresh. A folder's corner is found once for
	// all the lines of its that the piece holds.
	struct Link {
		const ListedFolder* folder;
		size_t prefixLength;
		uint32 corner;
	};
	std::vector<Link> chain;
	std::string prefix;
	auto enterFolder = [&](const ListedFolder& folder) {
		while (!chain.empty() && chain.back().folder != folder.parent
			&& chain.back().folder != &folder)
			chain.pop_back();
		if (!chain.empty() && chain.back().folder == &folder) {
			prefix.resize(chain.back().prefixLength);
		} else if (!chain.empty()) {
			prefix.resize(chain.back().prefixLength);
			if (folder.parent->depth >= 1)
				prefix += ColumnOf(folder, chain.back().corner);
			chain.push_back({&folder, prefix.size(), CornerOf(folder)});
		} else {
			prefix = AncestorPrefix(folder);
			chain.push_back({&folder, prefix.size(), CornerOf(folder)});
		}
	};
	ForEachKeptEntry(segments, enterFolder,
		[&](const ListedFolder& folder, const ListedEntry& entry) {
			AppendLine(text, prefix, folder, entry, folder.IndexOf(entry) == chain.back().corner);
		});
}

// The text has nothing before its lines and nothing after them.
class TextForm : public ListingForm {
public:
	TextForm(const TextSettings& settings, int32 dataColumn) :
		fFormatter(settings, dataColumn)
	{
	}

	std::string Head() const override { return {}; }
	const RecordFormatter& Records() const override { return fFormatter; }
	std::string Tail(const ListingCounts&) const override { return {}; }

private:
	TextFormatter fFormatter;
};

class SpilledForm : public SpilledTextForm {
public:
	explicit SpilledForm(const TextSettings& settings) :
		fFormatter(settings, 0, true)
	{
	}

	std::string Head() const override { return {}; }
	const RecordFormatter& Records() const override { return fFormatter; }
	std::string Tail(const ListingCounts&) const override { return {}; }
	int32 DataColumn() const override { return fFormatter.LongestLine() + kDataColumnGap; }

private:
	TextFormatter fFormatter;
};

// The parts of a spilled text in memory at a time, and the most threads
// that make them: each takes about half a mebibyte, read and made
// (SpillSink), and the writing of the parts made, in turn, is then what the
// copy waits for. The memory a process must have left to make them on
// threads.
constexpr size_t kPartsInMemory = 8;
constexpr int64 kRoomForParts = 16 * 1024 * 1024;

} // namespace

std::unique_ptr<SpilledTextForm> MakeSpilledTextForm(const TextSettings& settings)
{
	return std::make_unique<SpilledForm>(settings);
}

namespace {

// The lines of one part of a spilled text, `bytes` of `in`, each with its
// data at `dataColumn`, into `out`: B_OK, or B_IO_ERROR for a part that
// does not end on a whole line.
status_t PutDataColumn(const char* in, size_t bytes, int32 dataColumn, std::string& out)
{
	out.clear();
	size_t start = 0;
	while (start < bytes) {
		const char* mark = static_cast<const char*>(memchr(in + start, '\0', bytes - start));
		if (mark == nullptr)
			return B_IO_ERROR;
		const char* end = static_cast<const char*>(memchr(mark, '\n', in + bytes - mark));
		if (end == nullptr)
			return B_IO_ERROR;
		// The tree part, then spaces up to the column, as MoveBy counts it
		// (from the last line feed a name may hold).
		const char* from = mark;
		while (from > in + start && from[-1] != '\n')
			from--;
		out.append(in + start, mark);
		int32 column = static_cast<int32>(mark - from);
		if (dataColumn > column)
			out.append(static_cast<size_t>(dataColumn - column), ' ');
		out.append(mark + 1, end + 1);
		start = static_cast<size_t>(end + 1 - in);
	}
	return B_OK;
}

// Reads part `part` and puts its data at the column, into `out`.
status_t MakePart(const std::function<ssize_t(char*, size_t, uint64)>& readAt,
	std::span<const uint64> partEnds, size_t part, int32 dataColumn, std::vector<char>& in,
	std::string& out)
{
	uint64 first = part == 0 ? 0 : partEnds[part - 1];
	size_t bytes = static_cast<size_t>(partEnds[part] - first);
	in.resize(bytes);
	for (size_t done = 0; done < bytes;) {
		ssize_t count = readAt(in.data() + done, bytes - done, first + done);
		if (count < 0)
			return static_cast<status_t>(count);
		if (count == 0)
			return B_IO_ERROR;
		done += static_cast<size_t>(count);
	}
	return PutDataColumn(in.data(), bytes, dataColumn, out);
}

} // namespace

status_t WriteWithDataColumn(const std::function<ssize_t(char*, size_t, uint64)>& readAt,
	std::span<const uint64> partEnds, int32 dataColumn, ListingSink& sink,
	const CancelToken* cancel, int32 threads)
{
	auto canceled = [cancel] { return cancel != nullptr && cancel->IsCanceled(); };
	size_t parts = partEnds.size();
	int32 makers = std::min<int32>({threads, kMostMakers, static_cast<int32>(parts)});
	// Under a limit on the address space, as many as leave room for the
	// parts beside their stacks.
	while (makers > 1) {
		int64 left = BPrivate::MemoryLeftToTake(makers);
		if (left < 0 || left >= kRoomForParts)
			break;
		makers--;
	}
	auto writeAlone = [&]() -> status_t {
		std::vector<char> in;
		std::string out;
		for (size_t part = 0; part < parts; part++) {
			if (canceled())
				return B_CANCELED;
			status_t status = MakePart(readAt, partEnds, part, dataColumn, in, out);
			if (status == B_OK)
				status = sink.Append(out);
			if (status != B_OK)
				return status;
		}
		return B_OK;
	};
	if (makers <= 1)
		return writeAlone();

	// The parts in memory: part k in slot k % kPartsInMemory, taken by a
	// maker once the part that had the slot before it is written.
	struct Slot {
		std::vector<char> in;
		std::string out;
		status_t status = B_OK;
		bool made = false;
	};
	std::vector<Slot> slots(kPartsInMemory);
	std::mutex lock;
	std::condition_variable changed;
	size_t nextToMake = 0;
	size_t nextToWrite = 0;
	bool stop = false;
	status_t result = B_OK;
	status_t started = RunOnWorkers(
		makers, true,
		[&](int32) {
			for (;;) {
				size_t part;
				{
					std::unique_lock guard(lock);
					changed.wait(guard, [&] {
						return stop || nextToMake >= parts
							|| nextToMake < nextToWrite + kPartsInMemory;
					});
					if (stop || nextToMake >= parts)
						return;
					part = nextToMake++;
				}
				Slot& slot = slots[part % kPartsInMemory];
				status_t status = B_NO_MEMORY;
				try {
					status = MakePart(readAt, partEnds, part, dataColumn, slot.in, slot.out);
				} catch (const std::bad_alloc&) {
				}
				{
					std::lock_guard guard(lock);
					slot.status = status;
					slot.made = true;
				}
				changed.notify_all();
			}
		},
		[&] {
			for (size_t part = 0; part < parts && result == B_OK; part++) {
				Slot& slot = slots[part % kPartsInMemory];
				{
					std::unique_lock guard(lock);
					changed.wait(guard, [&] { return slot.made; });
				}
				result = canceled() ? B_CANCELED : slot.status;
				if (result == B_OK)
					result = sink.Append(slot.out);
				std::lock_guard guard(lock);
				slot.made = false;
				nextToWrite = part + 1;
				changed.notify_all();
			}
			std::lock_guard guard(lock);
			stop = true;
			changed.notify_all();
		});
	// No thread to make the parts: this one makes them, as on one core.
	if (started != B_OK)
		return writeAlone();
	return result;
}

std::unique_ptr<ListingForm> MakeTextForm(const ListedTree& tree, const TextSettings& settings)
{
	int32 dataColumn =
		settings.AnyData() && tree.root != nullptr ? LongestLine(tree, true) + kDataColumnGap : 0;
	return std::make_unique<TextForm>(settings, dataColumn);
}
