// A side sorted in bounded memory (EntryRuns) against the same entries
// sorted whole by the snapshot (Snapshot::SortByPath): the same order, the
// same members, whatever the budget and the order the entries came in, and
// the same faults found.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "EntryRuns.h"
#include "Snapshot.h"

namespace {

// A tree of folders and files in the walk's order, a folder before what it
// holds, each folder's entries in no order: names that sort apart from
// their paths ("a" < "a/x" < "a-b"), a link with a target.
std::vector<std::string> WalkOrder(uint32 seed)
{
	// The fixed seed gives the same draws on each run, so a failure can be repeated.
	std::mt19937 random(seed);
	const std::vector<std::string> names = {"a", "a-b", "a.b", "b", "\xc3\xa9", "z z", "0"};
	std::vector<std::string> paths;
	std::vector<std::string> folders = {""};
	// The size is tested only between folders, so the last folder may take the list slightly past
	// 3000: from 2999 paths, seven more names give 3006.
	while (!folders.empty() && paths.size() < 3000) {
		std::string folder = folders.back();
		folders.pop_back();
		std::vector<std::string> here = names;
		std::shuffle(here.begin(), here.end(), random);
		// With seven names the remainder is 0 to 5, so a folder gets 2 to 7 entries and is never
		// empty.
		here.resize(2 + random() % (here.size() - 1));
		for (const std::string& name : here) {
			std::string path = folder.empty() ? name : folder + "/" + name;
			paths.push_back(path);
			// Top-level names always become folders, so the tree cannot die out at once. A path
			// with five slashes can still be a folder, which puts the deepest entries at seven
			// names.
			if ((folder.empty() || random() % 2 == 0)
				&& std::count(path.begin(), path.end(), '/') < 6)
				folders.push_back(path);
		}
	}
	// A folder's entries right after it, as a listing has them.
	std::vector<std::string> walk;
	std::vector<std::string> stack = {""};
	// A std::function, because the lambda has to call itself by name. Each visit scans all of the
	// paths, so the cost grows with the square of their number. A file is visited too, and simply
	// matches no children.
	std::function<void(const std::string&)> visit = [&](const std::string& folder) {
		for (const std::string& path : paths) {
			size_t slash = path.rfind('/');
			// A path without a slash gets the empty parent, which is what the first call asks for.
			std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
			if (parent != folder)
				continue;
			walk.push_back(path);
			visit(path);
		}
	};
	visit("");
	return walk;
}

SnapshotEntry DataOf(size_t index)
{
	SnapshotEntry data;
	data.type = index % 5 == 0 ? EntryKind::kLink : EntryKind::kFile;
	data.flags = SnapshotEntry::kHasSize | SnapshotEntry::kHasTime | SnapshotEntry::kHasIdentity;
	if (data.type == EntryKind::kLink)
		data.flags |= SnapshotEntry::kHasTarget;
	// Index 0 gives -5, a negative size, and from index 2148 on the size no longer fits in 32
	// signed bits.
	data.size = static_cast<int64>(index) * 1000003 - 5;
	data.modificationTime = -static_cast<int64>(index);
	data.modificationNanoseconds = static_cast<uint32>(index % 1000000000);
	data.device = 2049;
	// The low 40 bits are zero, so an inode cut to 32 bits would come back as 0.
	data.inode = index << 40;
	// Even indexes carry no birth time, so both the absent and the present case go through the
	// runs.
	data.birthTime = index % 2 == 0 ? kNoTime : static_cast<int64>(index);
	return data;
}

std::string TargetOf(size_t index)
{
	return "../t" + std::to_string(index);
}

} // namespace

TEST(EntryRuns, GivesTheTreesOrderWhateverTheBudgetAndTheOrderTheyCameIn)
{
	std::vector<std::string> walk = WalkOrder(7);
	std::vector<std::string> shuffled = walk;
	std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
	for (const std::vector<std::string>* order : {&walk, &shuffled}) {
		Snapshot whole;
		// Data and target follow the position in this order, not the path, so the snapshot has to
		// be built again for each order.
		for (size_t index = 0; index < order->size(); index++)
			whole.Take((*order)[index], DataOf(index), TargetOf(index));
		whole.SortByPath(1);
		// The tree must be free of faults first, or the empty Problem() expected below would mean
		// nothing.
		ASSERT_TRUE(whole.RepeatedPath().empty());
		ASSERT_TRUE(whole.PathWithoutFolder().empty());
		for (size_t budget : {size_t {1}, size_t {5000}, size_t {100000}, size_t {64} << 20}) {
			SCOPED_TRACE(std::to_string(budget) + (order == &walk ? " in the walk's order" : ""));
			EntryRuns runs(budget);
			for (size_t index = 0; index < order->size(); index++)
				runs.Take((*order)[index], DataOf(index), TargetOf(index));
			ASSERT_EQ(runs.Finish(), B_OK) << runs.Problem();
			// Of the four budgets only 64 << 20 (67108864) reaches 1 << 20 (1048576), so the first
			// three must spill and the last must not.
			EXPECT_EQ(runs.Spilled(), budget < (size_t {1} << 20));
			SnapshotEntries expected(whole);
			// Twice, as a text side is gone through before the merge.
			for (int pass = 0; pass < 2; pass++) {
				runs.Restart();
				expected.Restart();
				SideEntry got;
				SideEntry want;
				size_t count = 0;
				// The snapshot leads the loop: a missing entry fails inside it, and a surplus one
				// is caught by the extra Next after it.
				while (expected.Next(&want)) {
					ASSERT_TRUE(runs.Next(&got)) << count;
					// Path and target stop the test at the first mismatch, since once the two
					// sides are out of step each later entry would fail as well.
					ASSERT_EQ(got.path, want.path) << count;
					ASSERT_EQ(got.target, want.target) << got.path;
					EXPECT_EQ(got.data->type, want.data->type);
					EXPECT_EQ(got.data->flags, want.data->flags);
					EXPECT_EQ(got.data->size, want.data->size);
					EXPECT_EQ(got.data->modificationTime, want.data->modificationTime);
					EXPECT_EQ(got.data->modificationNanoseconds,
						want.data->modificationNanoseconds);
					EXPECT_EQ(got.data->inode, want.data->inode);
					EXPECT_EQ(got.data->birthTime, want.data->birthTime);
					EXPECT_EQ(got.data->depth, want.data->depth);
					count++;
				}
				EXPECT_FALSE(runs.Next(&got));
				EXPECT_EQ(runs.Problem(), "");
				EXPECT_EQ(count, walk.size());
				// Guards against a generated tree too small to test anything.
				EXPECT_GT(count, 1000u);
			}
		}
	}
}

TEST(EntryRuns, FindsWhatTheWholeSnapshotFinds)
{
	// In turn: a file listed twice, a folder listed twice, a missing middle folder ("c/d", with
	// "c" itself listed last), a missing top folder, and two missing levels ("x" and "x/b"), where
	// the snapshot decides which one is named.
	const std::vector<std::vector<std::string>> cases = {
		{"b", "b/x", "a", "b/x"},
		{"a", "a/x", "a", "a/y"},
		{"a", "c/d/e", "c"},
		{"z/y", "a"},
		{"a", "a/b", "a/b/c", "a/b/c/d", "x/b/c"},
	};
	for (const std::vector<std::string>& paths : cases) {
		SCOPED_TRACE(paths.back());
		Snapshot whole;
		for (const std::string& path : paths)
			whole.Take(path, {}, {});
		whole.SortByPath(1);
		for (size_t budget : {size_t {1}, size_t {64} << 20}) {
			EntryRuns runs(budget);
			for (const std::string& path : paths)
				runs.Take(path, {}, {});
			// A faulty list still finishes with B_OK; the fault is expected from Problem(), read
			// once the entries have been drained.
			ASSERT_EQ(runs.Finish(), B_OK);
			SideEntry entry;
			while (runs.Next(&entry)) {
			}
			// A repeated path takes precedence over a missing folder when the snapshot reports
			// both.
			std::string expected = !whole.RepeatedPath().empty()
				? "not a listing: '" + whole.RepeatedPath() + "' is listed twice"
				: "not a listing: the folder '" + whole.PathWithoutFolder()
					+ "' is not listed, only what it holds";
			EXPECT_EQ(runs.Problem(), expected);
		}
	}
}
