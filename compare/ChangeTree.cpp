#include "ChangeTree.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "GroupedNumber.h"
#include "QuotedText.h"

namespace {

constexpr const char* kArrow = " \xe2\x86\x92 "; // " → "

constexpr const char* kColorFolder = "\033[1m";
constexpr const char* kColorEnd = "\033[m";

// One line of the tree: a change, or a folder on the way to one.
struct Node {
	int32 depth = 0;
	std::string_view path;
	const Change* change = nullptr;
	bool isLast = false;
};

// The paths of the changes, made once: each change's shown path (the new
// one, or the old one of a removed entry), and a move's old path.
struct ChangePaths {
	std::vector<std::string> shown;
	std::vector<std::string> moved;

	explicit ChangePaths(const Comparison& comparison)
	{
		const std::vector<Change>& changes = comparison.Changes();
		shown.reserve(changes.size());
		moved.resize(changes.size());
		for (size_t index = 0; index < changes.size(); index++) {
			shown.push_back(comparison.PathOf(changes[index]));
			if (changes[index].kind == ChangeKind::kMoved)
				moved[index] = comparison.Before().PathOf(*changes[index].before);
		}
	}

	// The path of the old side's entry of a change.
	const std::string& OldPath(const Comparison& comparison, const Change& change) const
	{
		size_t index = static_cast<size_t>(&change - comparison.Changes().data());
		return change.kind == ChangeKind::kMoved ? moved[index] : shown[index];
	}
};

std::string_view LastComponent(std::string_view path)
{
	size_t slash = path.rfind('/');
	return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A name as it can be shown on one line: as it is, unless it holds a
// control character or bytes that are not UTF-8.
std::string ShownName(std::string_view name)
{
	return IsPrintableText(name) ? std::string(name) : QuotedForMessage(std::string(name));
}

std::string SignedSize(const SizeChange& size)
{
	bool lost = false;
	uint64 change = size.Net(&lost);
	std::string text = lost ? "-" : change > 0 ? "+" : "";
	text += GroupedUnsigned(change);
	text += " octets";
	return text;
}

std::string SizeOf(const Snapshot& side, const SnapshotEntry& entry)
{
	int64 size;
	if (ExactSize(side, entry, &size))
		return GroupedNumber(size) + " octets";
	return ListingSizeText(side, entry);
}

std::string TypeOf(const SnapshotEntry& entry)
{
	switch (entry.type) {
		case EntryKind::kDirectory:
			return "folder";
		case EntryKind::kLink:
			return "link";
		case EntryKind::kFile:
			return "file";
		default:
			return KindName(entry.type);
	}
}

// The folders on the way to every change, and the changes, in the tree's
// order; then whether each is the last line of its folder.
std::vector<Node> BuildNodes(const Comparison& comparison, const ChangePaths& paths)
{
	std::vector<Node> nodes;
	std::vector<std::string_view> open; // the path of the line shown at each depth
	for (size_t index = 0; index < comparison.Changes().size(); index++) {
		const Change& change = comparison.Changes()[index];
		std::string_view path = paths.shown[index];
		// The folders above it that are not shown yet.
		std::vector<std::string_view> above;
		for (size_t slash = path.find('/'); slash != std::string_view::npos;
			 slash = path.find('/', slash + 1))
			above.push_back(path.substr(0, slash));
		size_t shared = 0;
		while (shared < above.size() && shared < open.size() && open[shared] == above[shared])
			shared++;
		open.resize(shared);
		for (size_t depth = shared; depth < above.size(); depth++) {
			nodes.push_back({static_cast<int32>(depth), above[depth], nullptr, false});
			open.push_back(above[depth]);
		}
		nodes.push_back({static_cast<int32>(above.size()), path, &change, false});
		open.push_back(path);
	}
	std::vector<bool> followed;
	for (size_t index = nodes.size(); index-- > 0;) {
		size_t depth = static_cast<size_t>(nodes[index].depth);
		if (followed.size() <= depth)
			followed.resize(depth + 1, false);
		nodes[index].isLast = !followed[depth];
		followed[depth] = true;
		followed.resize(depth + 1);
	}
	return nodes;
}

// The size change below each folder on the way, from every change's share:
// a move takes its size from the folders above its old path and gives it to
// those above its new one.
std::unordered_map<std::string_view, SizeChange> FolderChanges(const Comparison& comparison,
	const ChangePaths& paths)
{
	std::unordered_map<std::string_view, SizeChange> changes;
	auto addAbove = [&](std::string_view path, int64 before, int64 after) {
		if (before == after)
			return;
		for (size_t slash = path.find('/'); slash != std::string_view::npos;
			 slash = path.find('/', slash + 1))
			changes[path.substr(0, slash)].Add(before, after);
	};
	for (size_t index = 0; index < comparison.Changes().size(); index++) {
		const Change& change = comparison.Changes()[index];
		if (change.before != nullptr)
			addAbove(paths.OldPath(comparison, change),
				SizeShare(comparison.Before(), change.before), 0);
		if (change.after != nullptr)
			addAbove(paths.shown[index], 0, SizeShare(comparison.After(), change.after));
	}
	return changes;
}

void AppendDetails(std::string& out, const Comparison& comparison, const ChangePaths& paths,
	const Change& change)
{
	const Snapshot& before = comparison.Before();
	const Snapshot& after = comparison.After();
	std::vector<std::string> parts;
	switch (change.kind) {
		case ChangeKind::kAdded:
			if (change.after->type != EntryKind::kDirectory
				&& change.after->Has(SnapshotEntry::kHasSize))
				parts.push_back(SizeOf(after, *change.after));
			break;
		case ChangeKind::kRemoved:
			if (change.before->type != EntryKind::kDirectory
				&& change.before->Has(SnapshotEntry::kHasSize))
				parts.push_back(SizeOf(before, *change.before));
			break;
		case ChangeKind::kMoved:
			parts.push_back(std::string("from ") + ShownName(paths.OldPath(comparison, change)));
			[[fallthrough]];
		case ChangeKind::kChanged:
			if (change.aspects & kTypeChanged)
				parts.push_back(TypeOf(*change.before) + kArrow + TypeOf(*change.after));
			if (change.aspects & kSizeChanged) {
				parts.push_back(
					SizeOf(before, *change.before) + kArrow + SizeOf(after, *change.after));
			}
			if (change.aspects & kTimeChanged) {
				std::string old = TimeTextOf(before, *change.before, false);
				std::string now = TimeTextOf(after, *change.after, false);
				// Within one second, the nanoseconds tell them apart.
				if (old == now) {
					old = TimeTextOf(before, *change.before, true);
					now = TimeTextOf(after, *change.after, true);
				}
				parts.push_back("MT:" + old + kArrow + now);
			}
			if (change.aspects & kTargetChanged) {
				parts.push_back("target " + ShownName(before.TargetOf(*change.before)) + kArrow
					+ ShownName(after.TargetOf(*change.after)));
			}
			break;
	}
	for (size_t index = 0; index < parts.size(); index++) {
		out += index == 0 ? "  " : ", ";
		out += parts[index];
	}
}

} // namespace

std::string SummaryLine(const ChangeCounts& counts)
{
	if (counts.Total() == 0)
		return "no differences";
	std::string line;
	for (ChangeKind kind : kChangeKinds) {
		if (!line.empty())
			line += ", ";
		line += GroupedNumber(counts.Of(kind)) + " " + FormsOf(kind).name;
	}
	if (counts.sizeKnown)
		line += "; size " + SignedSize(counts.sizeChange);
	return line;
}

bool WriteChangeTree(const Comparison& comparison, const ChangeTreeOptions& options,
	std::string& out, const OutputFlush& flush)
{
	ChangePaths paths(comparison);
	std::vector<Node> nodes = BuildNodes(comparison, paths);
	std::unordered_map<std::string_view, SizeChange> folderChanges;
	if (comparison.SizesAreExact())
		folderChanges = FolderChanges(comparison, paths);

	// The columns above the current line: whether each has a bar.
	std::vector<bool> bars;
	for (const Node& node : nodes) {
		size_t depth = static_cast<size_t>(node.depth);
		bars.resize(depth);
		const char* color =
			node.change != nullptr ? FormsOf(node.change->kind).color : kColorFolder;
		if (options.color)
			out += color;
		out += node.change != nullptr ? FormsOf(node.change->kind).letter : ' ';
		out += ' ';
		if (depth >= 1) {
			for (size_t column = 1; column < depth; column++)
				out += ColumnBelow(!bars[column]);
			out += ConnectorOf(node.isLast);
		}
		out += ShownName(LastComponent(node.path));
		const SnapshotEntry* entry = node.change == nullptr ? nullptr
			: node.change->after != nullptr                 ? node.change->after
															: node.change->before;
		if (entry != nullptr && entry->type == EntryKind::kLink)
			out += kLinkMark;
		if (options.color)
			out += kColorEnd;
		if (node.change != nullptr)
			AppendDetails(out, comparison, paths, *node.change);
		bool isFolder = node.change == nullptr || entry->type == EntryKind::kDirectory;
		if (isFolder) {
			auto found = folderChanges.find(node.path);
			if (found != folderChanges.end())
				out += "  (" + SignedSize(found->second) + ")";
		}
		out += '\n';
		bars.push_back(!node.isLast);
		if (out.size() >= kFlushSize && !flush(out))
			return false;
	}
	out += SummaryLine(CountChanges(comparison));
	out += '\n';
	return true;
}
