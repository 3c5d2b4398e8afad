// The walk's records in arenas: every run whole, zeroed and apart from the
// others, whatever its size and wherever its block came from; memory that
// cannot be had is an exception the walk turns into its failure.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <Entry.h>

#include "FixtureTree.h"
#include "RecordArena.h"
#include "TreeWalk.h"

using namespace fixture;

namespace {

// An arena drawing on a space of its own, and one that takes every block
// from the system alone (as when no space could be reserved).
struct ArenaCase {
	const char* name;
	bool withSpace;
};
constexpr ArenaCase kArenaCases[] = {{"space", true}, {"system", false}};

class RecordArenaTest : public testing::TestWithParam<ArenaCase> {
protected:
	RecordArenaTest() :
		fSpace(GetParam().withSpace ? std::make_unique<RecordSpace>() : nullptr),
		fArena(fSpace.get())
	{
	}

	std::unique_ptr<RecordSpace> fSpace;
	RecordArena fArena;
};

} // namespace

// Runs of every size, small to larger than any block, each aligned, zeroed
// when made, and keeping what was written into it while the others are
// made and written.
TEST_P(RecordArenaTest, RunsAreAlignedZeroedAndApart)
{
	struct Run {
		unsigned char* bytes;
		size_t size;
	};
	std::vector<Run> runs;
	const size_t sizes[] = {0, 1, 3, 16, 100, 4096, 70000, 600000, 3000000, 9000000};
	for (int round = 0; round < 60; round++) {
		size_t size = sizes[round % std::size(sizes)];
		size_t alignment = size_t(1) << (round % 5);
		auto* bytes = static_cast<unsigned char*>(fArena.Allocate(size, alignment));
		ASSERT_NE(bytes, nullptr);
		ASSERT_EQ(reinterpret_cast<uintptr_t>(bytes) % alignment, 0u);
		for (size_t i = 0; i < size; i++)
			ASSERT_EQ(bytes[i], 0) << "run " << round << " byte " << i;
		memset(bytes, round & 0xff, size);
		runs.push_back({bytes, size});
	}
	for (size_t round = 0; round < runs.size(); round++) {
		const Run& run = runs[round];
		for (size_t i = 0; i < run.size; i++)
			ASSERT_EQ(run.bytes[i], round & 0xff) << "run " << round << " byte " << i;
	}
}

// An array of no records takes no room; one grown by Append keeps its
// records in order; one filled by Assign holds a copy.
TEST_P(RecordArenaTest, ArraysOfNoneGrownAndCopied)
{
	RecordArray<int64> none;
	none.Reserve(fArena, 0);
	EXPECT_TRUE(none.empty());
	EXPECT_EQ(none.data(), nullptr);
	EXPECT_EQ(none.begin(), none.end());

	RecordArray<int64> grown;
	for (int64 i = 0; i < 100000; i++)
		grown.Append(fArena, i * 3);
	ASSERT_EQ(grown.size(), 100000u);
	for (int64 i = 0; i < 100000; i++)
		ASSERT_EQ(grown[static_cast<size_t>(i)], i * 3);
	EXPECT_EQ(*grown.rbegin(), 99999 * 3);

	std::string text(1500000, 'n');
	RecordArray<char> copy;
	copy.Assign(fArena, text.data(), text.size());
	ASSERT_EQ(copy.size(), text.size());
	EXPECT_EQ(std::string(copy.begin(), copy.end()), text);
}

// More than the system can give fails with std::bad_alloc, which the walk
// reports as B_NO_MEMORY; the arena stays usable.
TEST_P(RecordArenaTest, MemoryThatCannotBeHadThrows)
{
	EXPECT_THROW(fArena.AllocateArray<char>(SIZE_MAX / 2), std::bad_alloc);
	EXPECT_THROW(fArena.AllocateArray<EntryDetails>(SIZE_MAX / 8), std::bad_alloc);
	RecordArray<char> tooMany;
	EXPECT_THROW(tooMany.Reserve(fArena, size_t(UINT32_MAX) + 1), std::bad_alloc);
	EXPECT_NE(fArena.Allocate(64, 8), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Blocks, RecordArenaTest, testing::ValuesIn(kArenaCases),
	[](const testing::TestParamInfo<ArenaCase>& info) { return info.param.name; });

// A folder whose names alone outgrow a block, beside small folders, on one
// thread and on several: every name is kept whole, in the folder's order.
TEST(RecordArenaWalk, FolderWhoseNamesOutgrowABlockKeepsThemAll)
{
	TempDir root;
	MakeDir(root / "many");
	MakeDir(root / "none");
	for (int i = 0; i < 4000; i++)
		WriteFile(root / "many/" + std::string(200, 'n') + std::to_string(100000 + i));
	std::vector<std::string> order = ReadDirOrder(root / "many");
	for (int32 threads : {1, 8}) {
		SCOPED_TRACE(threads);
		TreeWalk walk(WalkSettings(), nullptr);
		BEntry entry(root.Path().c_str());
		ASSERT_EQ(walk.Run(entry, threads, {}), B_OK);
		const ListedTree& tree = walk.Tree();
		const ListedFolder* many = nullptr;
		const ListedFolder* none = nullptr;
		for (const ListedEntry& top : tree.root->entries) {
			std::string name(tree.root->NameOf(top), top.nameLength);
			(name == "many" ? many : none) = top.folder;
		}
		ASSERT_NE(many, nullptr);
		ASSERT_NE(none, nullptr);
		EXPECT_TRUE(none->entries.empty());
		ASSERT_EQ(many->entries.size(), order.size());
		for (size_t i = 0; i < order.size(); i++) {
			const ListedEntry& listed = many->entries[i];
			// The stored length stops at 255 bytes; the name runs to its NUL.
			ASSERT_EQ(std::string(many->NameOf(listed)), order[i]);
		}
	}
}
