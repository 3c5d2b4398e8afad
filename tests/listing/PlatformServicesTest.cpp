// What the listing relies on from the platform: the levels record's message
// semantics and the directory iteration.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include <Directory.h>
#include <Entry.h>
#include <Message.h>
#include <Path.h>
#include <SymLink.h>

#include <unistd.h>

#include "ChildProcess.h"
#include "FixtureTree.h"

using namespace fixture;

namespace {

std::vector<int32> Values(const BMessage& message, const char* name)
{
	std::vector<int32> values;
	int32 value;
	for (int32 index = 0; message.FindInt32(name, index, &value) == B_OK; index++)
		values.push_back(value);
	return values;
}

} // namespace

TEST(BMessage, LevelsRecordSemantics)
{
	BMessage original('lvls');
	original.AddInt32("number_of_levels_off", 0);
	original.AddInt32("levels_off", 4);
	BMessage copy(original);
	BMessage assigned;
	assigned = original;

	// Each side changes on its own.
	copy.AddInt32("levels_off", 5);
	original.AddInt32("levels_off", 6);
	assigned.RemoveData("levels_off", 0);
	EXPECT_EQ(Values(original, "levels_off"), (std::vector<int32> {4, 6}));
	EXPECT_EQ(Values(copy, "levels_off"), (std::vector<int32> {4, 5}));
	EXPECT_EQ(Values(assigned, "levels_off"), std::vector<int32> {});
	EXPECT_EQ(copy.what, uint32('lvls'));
	EXPECT_EQ(assigned.what, uint32('lvls'));

	// The count is replaced by removing its one value and adding the next.
	int32 count = -1;
	copy.RemoveData("number_of_levels_off", 0);
	copy.AddInt32("number_of_levels_off", 2);
	ASSERT_EQ(copy.FindInt32("number_of_levels_off", &count), B_OK);
	EXPECT_EQ(count, 2);
	ASSERT_EQ(original.FindInt32("number_of_levels_off", &count), B_OK);
	EXPECT_EQ(count, 0);

	int32 value;
	EXPECT_EQ(original.FindInt32("levels_off", 1, &value), B_OK);
	EXPECT_EQ(value, 6);
	EXPECT_NE(original.FindInt32("levels_off", 2, &value), B_OK);
	EXPECT_NE(original.FindInt32("absent", &value), B_OK);

	entry_ref first(1, 2, "first");
	entry_ref second(1, 3, "second");
	BMessage refs;
	refs.AddRef("refs", &first);
	refs.AddRef("refs", &second);
	entry_ref found;
	ASSERT_EQ(refs.FindRef("refs", &found), B_OK);
	EXPECT_EQ(found, first);
	ASSERT_EQ(refs.FindRef("refs", 1, &found), B_OK);
	EXPECT_EQ(found, second);
	EXPECT_NE(refs.FindRef("refs", 2, &found), B_OK);
	EXPECT_NE(BMessage().FindRef("refs", &found), B_OK);
}

TEST(BDirectory, CountMatchesTheIterationWhichStartsAtTheFirstEntry)
{
	TempDir root;
	BuildTree(root.Path(), "f1\nf2 = x\nd1/\n  inner\nl1 -> d1\nl2 -> nowhere\n.hidden\n");
	BEntry folder(root.Path().c_str());
	BDirectory directory(&folder);
	ASSERT_EQ(directory.InitCheck(), B_OK);
	EXPECT_EQ(directory.CountEntries(), 6);

	std::vector<std::string> names;
	BEntry entry;
	while (directory.GetNextEntry(&entry, false) == B_OK) {
		char name[B_FILE_NAME_LENGTH];
		ASSERT_EQ(entry.GetName(name), B_OK);
		names.push_back(name);
	}
	EXPECT_EQ(names, ReadDirOrder(root.Path()));
	EXPECT_NE(directory.GetNextEntry(&entry, false), B_OK);

	// A fresh object starts over, in the same order.
	directory = BDirectory(&folder);
	ASSERT_EQ(directory.GetNextEntry(&entry, false), B_OK);
	char name[B_FILE_NAME_LENGTH];
	entry.GetName(name);
	EXPECT_EQ(name, names.front());

	BDirectory missing((root / "missing").c_str());
	EXPECT_NE(missing.InitCheck(), B_OK);
}

TEST(BEntry, KindsDescribeTheEntryItself)
{
	TempDir root;
	BuildTree(root.Path(), "file\ndir/\nto-dir -> dir\nto-file -> file\ndangling -> nowhere\n");
	struct Case {
		const char* name;
		bool isDirectory;
		bool isLink;
	} cases[] = {
		{"file", false, false},
		{"dir", true, false},
		{"to-dir", false, true},
		{"to-file", false, true},
		{"dangling", false, true},
		{"missing", false, false},
	};
	for (const Case& c : cases) {
		BEntry entry((root / c.name).c_str(), false);
		EXPECT_EQ(entry.IsDirectory(), c.isDirectory) << c.name;
		EXPECT_EQ(entry.IsSymLink(), c.isLink) << c.name;
	}

	// The same through the iteration.
	BDirectory directory(root.Path().c_str());
	BEntry entry;
	int seen = 0;
	while (directory.GetNextEntry(&entry, false) == B_OK) {
		char name[B_FILE_NAME_LENGTH];
		entry.GetName(name);
		std::string leaf = name;
		EXPECT_EQ(entry.IsDirectory(), leaf == "dir") << leaf;
		EXPECT_EQ(entry.IsSymLink(), leaf != "dir" && leaf != "file") << leaf;
		BPath path;
		ASSERT_EQ(entry.GetPath(&path), B_OK);
		EXPECT_EQ(std::string(path.Path()), root / leaf);
		seen++;
	}
	EXPECT_EQ(seen, 5);
}

TEST(BEntry, PathsSizesAndTimes)
{
	TempDir root;
	MakeSparseFile(root / "big", 5000000000LL);
	MakeLink("big", root / "lnk");
	SetModificationTime(root / "lnk", 1044169200);

	BPath path;
	ASSERT_EQ(BEntry("/").GetPath(&path), B_OK);
	EXPECT_STREQ(path.Path(), "/");
	ASSERT_EQ(BEntry((root.Path() + "/").c_str()).GetPath(&path), B_OK);
	EXPECT_EQ(std::string(path.Path()), root.Path());

	BEntry big((root / "big").c_str());
	off_t size = 0;
	ASSERT_EQ(big.GetSize(&size), B_OK);
	EXPECT_EQ(size, 5000000000LL);
	time_t created = 0;
	ASSERT_EQ(big.GetCreationTime(&created), B_OK);
	EXPECT_GT(created, 0);
	// File times come from the kernel's own clock, which may run ahead of
	// time(): compare with the file's other time, not with the clock.
	time_t bigModified = 0;
	ASSERT_EQ(big.GetModificationTime(&bigModified), B_OK);
	EXPECT_LE(created, bigModified);

	// A link's own data, not its target's.
	BEntry link((root / "lnk").c_str());
	time_t modified = 0;
	ASSERT_EQ(link.GetModificationTime(&modified), B_OK);
	EXPECT_EQ(modified, 1044169200);
	ASSERT_EQ(link.GetSize(&size), B_OK);
	EXPECT_EQ(size, 3);
}

// A link's target is taken as the kernel takes it: "sub/.." where sub is a
// link is the folder above where sub leads, not the folder holding sub.
TEST(BSymLink, LinkedPathThroughALinkAndDotDotIsTheKernels)
{
	TempDir root;
	BuildTree(root.Path(), "far/\n  deep/\n  target/\nhere/\n  target/\n");
	MakeLink("../far/deep", root / "here/sub");
	MakeLink("sub/../target", root / "here/L");

	BEntry link((root / "here/L").c_str());
	BSymLink symLink(&link);
	BDirectory parent;
	ASSERT_EQ(link.GetParent(&parent), B_OK);
	BPath target;
	ASSERT_GE(symLink.MakeLinkedPath(&parent, &target), 0);
	EXPECT_EQ(std::string(target.Path()), root / "far/target");

	BEntry followed((root / "here/L").c_str(), true);
	BPath followedPath;
	ASSERT_EQ(followed.GetPath(&followedPath), B_OK);
	EXPECT_EQ(std::string(followedPath.Path()), root / "far/target");

	// Where the target is missing, the path names nothing, as the kernel's
	// does, not the folder its text would lead to.
	RemoveTree(root / "far/target");
	BEntry gone((root / "here/L").c_str(), true);
	EXPECT_FALSE(gone.Exists());
}

// A relative path whose base is gone is an error, not a path from the root.
TEST(BEntry, RelativePathInARemovedFolderFails)
{
	TempDir root;
	MakeDir(root / "gone");
	ChildResult child = RunInChild({}, [&] {
		if (chdir((root / "gone").c_str()) != 0 || rmdir((root / "gone").c_str()) != 0)
			return std::string("set-up failed");
		BEntry entry(".");
		BDirectory directory(".");
		BPath path;
		return std::string(status_text(entry.InitCheck())) + "|"
			+ status_text(directory.InitCheck()) + "|" + status_text(path.SetTo("etc"));
	});
	ASSERT_TRUE(child.ran) << child.failure;
	std::string missing = status_text(B_ENTRY_NOT_FOUND);
	EXPECT_EQ(child.output, missing + "|" + missing + "|" + missing);
}
