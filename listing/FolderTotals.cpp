#include "FolderTotals.h"

#include <algorithm>
#include <vector>

namespace {

// A file with more than one link, met below a folder: counted once in the
// folder's total, however many of its links lie below.
struct LinkedFile {
	uint64 device;
	uint64 inode;
	uint64 size;
	uint64 disk;

	bool operator<(const LinkedFile& other) const
	{
		return device != other.device ? device < other.device : inode < other.inode;
	}
	bool operator==(const LinkedFile& other) const
	{
		return device == other.device && inode == other.inode;
	}
};

// What a folder's total is made of, as far as the walk up has come.
struct Sum {
	uint64 size = 0;
	uint64 disk = 0;
	// Sorted, each file once.
	std::vector<LinkedFile> linked;
};

// a + b, or UINT64_MAX where that would pass it.
void AddTo(uint64& a, uint64 b)
{
	a = b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// Each file once, in order.
void SortOut(std::vector<LinkedFile>& files)
{
	std::sort(files.begin(), files.end());
	files.erase(std::unique(files.begin(), files.end()), files.end());
}

} // namespace

// Works out every folder's totals, from the bottom up without recursion:
// its own size and disk use and those of every entry listed below it, each
// file with several links once.
void AddUpTotals(ListedTree& tree)
{
	struct Frame {
		ListedFolder* folder;
		size_t next = 0;
		Sum sum;
	};
	std::vector<Frame> stack;
	Frame top {tree.root, 0, {}};
	if (tree.rootHasData) {
		top.sum.size = Unsigned(tree.rootData.size);
		top.sum.disk = Unsigned(tree.rootDetails.diskBytes);
	}
	stack.push_back(std::move(top));
	while (!stack.empty()) {
		Frame& frame = stack.back();
		ListedFolder& folder = *frame.folder;
		if (frame.next >= folder.entries.size()) {
			SortOut(frame.sum.linked);
			folder.totalSize = frame.sum.size;
			folder.totalDisk = frame.sum.disk;
			for (const LinkedFile& file : frame.sum.linked) {
				AddTo(folder.totalSize, file.size);
				AddTo(folder.totalDisk, file.disk);
			}
			Sum done = std::move(frame.sum);
			stack.pop_back();
			if (stack.empty())
				break;
			Sum& parent = stack.back().sum;
			AddTo(parent.size, done.size);
			AddTo(parent.disk, done.disk);
			parent.linked.insert(parent.linked.end(), done.linked.begin(), done.linked.end());
			continue;
		}
		size_t index = frame.next++;
		if (index == 0) {
			std::sort(folder.linked.begin(), folder.linked.end(),
				[](const ListedFolder::LinkedFile& a, const ListedFolder::LinkedFile& b) {
					return a.index < b.index;
				});
		}
		const ListedEntry& entry = folder.entries[index];
		if (entry.excluded)
			continue;
		uint64 size = entry.hasData ? Unsigned(folder.data[index].size) : 0;
		uint64 disk = entry.hasData && !folder.details.empty()
			? Unsigned(folder.details[index].diskBytes)
			: 0;
		if (entry.folder != nullptr) {
			Frame below {entry.folder, 0, {}};
			below.sum.size = size;
			below.sum.disk = disk;
			stack.push_back(std::move(below));
			continue;
		}
		if (!entry.hasData)
			continue;
		if (!folder.details.empty() && entry.kind != EntryKind::kDirectory
			&& folder.details[index].linkCount > 1) {
			const EntryDetails& details = folder.details[index];
			frame.sum.linked.push_back({details.device, details.inode, size, disk});
			continue;
		}
		if (!folder.linked.empty()) {
			auto file = std::lower_bound(folder.linked.begin(), folder.linked.end(), index,
				[](const ListedFolder::LinkedFile& file, size_t at) { return file.index < at; });
			if (file != folder.linked.end() && file->index == index) {
				frame.sum.linked.push_back({file->device, file->inode, size, disk});
				continue;
			}
		}
		AddTo(frame.sum.size, size);
		AddTo(frame.sum.disk, disk);
	}
}
