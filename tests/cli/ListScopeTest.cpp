// foldtally-list's orders and scope, run as a program against a model of the
// tree worked out here, independently of the code under test: orders from
// `LC_ALL=C sort` and `sort -V` or from lstat, the entries of each depth
// from find, name globs from find -name, totals from lstat with each
// (device, inode) counted once. Then the same scope through the listing job
// in this process (ListingScope): excludes, depth, cache tags, the order by
// name, totals and one file system against a model walked with POSIX calls
// and fnmatch.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "FixtureTree.h"
#include "JsonReader.h"
#include "ListProgramTest.h"
#include "ListingCalls.h"
#include "WalkedTree.h"

using namespace fixture;

namespace {

constexpr const char* kSignature = "Signature: 8a477f597d28d172789f06886806bc55";

std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	for (std::string line : SplitLines(text)) {
		if (!line.empty() && line.back() == '\n')
			line.pop_back();
		lines.push_back(line);
	}
	return lines;
}

// One entry of the tree as lstat sees it.
struct ModelEntry {
	std::string path; // from the root
	std::string name;
	struct stat info {};
	bool IsDirectory() const { return S_ISDIR(info.st_mode); }
	bool IsLink() const { return S_ISLNK(info.st_mode); }
	std::vector<ModelEntry> children; // in readdir's order
};

std::vector<ModelEntry> ReadModel(const std::string& root, const std::string& below = "")
{
	std::vector<ModelEntry> entries;
	std::string folder = below.empty() ? root : root + "/" + below;
	for (const std::string& name : ReadDirOrder(folder)) {
		ModelEntry entry;
		entry.name = name;
		entry.path = below.empty() ? name : below + "/" + name;
		EXPECT_EQ(lstat((root + "/" + entry.path).c_str(), &entry.info), 0) << entry.path;
		if (entry.IsDirectory())
			entry.children = ReadModel(root, entry.path);
		entries.push_back(std::move(entry));
	}
	return entries;
}

// The lines a program writes for `input`, one a line.
std::vector<std::string> Filtered(const std::vector<std::string>& command,
	const std::vector<std::string>& input)
{
	std::vector<std::string> shell = {"bash", "-c",
		"printf '%s\\n' \"$@\" | LC_ALL=C " +
			[&] {
				std::string words;
				for (const std::string& word : command)
					words += word + " ";
				return words;
			}(),
		"bash"};
	shell.insert(shell.end(), input.begin(), input.end());
	ProcessResult result = RunProcess(shell);
	EXPECT_EQ(result.exitCode, 0) << result.err;
	return input.empty() ? std::vector<std::string> {} : Lines(result.out);
}

struct SortCase {
	std::string key; // as --sort takes it
	bool reverse;
	bool dirsFirst;
};

// A folder's entries in the order `sortCase` asks for, by the model.
std::vector<const ModelEntry*> InModelOrder(const std::vector<ModelEntry>& entries,
	const SortCase& sortCase)
{
	std::vector<const ModelEntry*> order;
	for (const ModelEntry& entry : entries)
		order.push_back(&entry);
	auto byName = [&](std::vector<std::string> names) {
		std::vector<const ModelEntry*> sorted;
		for (const std::string& name : names) {
			for (const ModelEntry& entry : entries) {
				if (entry.name == name)
					sorted.push_back(&entry);
			}
		}
		return sorted;
	};
	std::vector<std::string> names;
	for (const ModelEntry& entry : entries)
		names.push_back(entry.name);
	auto nanoseconds = [](const timespec& time) {
		return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
	};
	if (sortCase.key == "name") {
		order = byName(Filtered({"sort"}, names));
	} else if (sortCase.key == "version") {
		order = byName(Filtered({"sort", "-V"}, names));
	} else if (sortCase.key == "size") {
		std::sort(order.begin(), order.end(), [](const ModelEntry* a, const ModelEntry* b) {
			if (a->info.st_size != b->info.st_size)
				return a->info.st_size > b->info.st_size;
			return a->name < b->name;
		});
	} else if (sortCase.key == "mtime" || sortCase.key == "ctime") {
		bool change = sortCase.key == "ctime";
		std::sort(order.begin(), order.end(), [&](const ModelEntry* a, const ModelEntry* b) {
			int64_t x = nanoseconds(change ? a->info.st_ctim : a->info.st_mtim);
			int64_t y = nanoseconds(change ? b->info.st_ctim : b->info.st_mtim);
			return x != y ? x < y : a->name < b->name;
		});
	}
	if (sortCase.reverse && sortCase.key != "none")
		std::reverse(order.begin(), order.end());
	if (sortCase.dirsFirst) {
		std::stable_partition(order.begin(), order.end(),
			[](const ModelEntry* entry) { return entry->IsDirectory(); });
	}
	return order;
}

void AppendInOrder(const std::vector<ModelEntry>& entries, const SortCase& sortCase,
	std::vector<std::string>* paths)
{
	for (const ModelEntry* entry : InModelOrder(entries, sortCase)) {
		paths->push_back(entry->path);
		AppendInOrder(entry->children, sortCase, paths);
	}
}

// What a jsonl line holds of an entry: its path and type, and its totals.
struct JsonEntry {
	std::string path;
	std::string type;
	long long totalSize = -1;
	long long totalDisk = -1;
};

// A member of a line of JSON: a string as written (the names here need no
// escapes), or a number; "" or -1 when it is not there.
std::string StringMember(const std::string& line, const std::string& name)
{
	std::string key = "\"" + name + "\":\"";
	size_t start = line.find(key);
	if (start == std::string::npos)
		return {};
	start += key.size();
	size_t end = start;
	while (end < line.size() && line[end] != '"')
		end += line[end] == '\\' ? 2 : 1;
	return line.substr(start, end - start);
}

long long NumberMember(const std::string& line, const std::string& name)
{
	std::string key = "\"" + name + "\":";
	size_t start = line.find(key);
	if (start == std::string::npos)
		return -1;
	start += key.size();
	size_t end = line.find_first_not_of("-0123456789", start);
	if (end == start)
		return -1;
	return std::stoll(line.substr(start, end - start));
}

std::vector<JsonEntry> JsonEntries(const std::string& output, std::string* summary = nullptr)
{
	std::vector<JsonEntry> entries;
	for (const std::string& line : Lines(output)) {
		std::string record = StringMember(line, "record");
		if (record == "summary" && summary != nullptr)
			*summary = line;
		if (record != "entry")
			continue;
		entries.push_back({StringMember(line, "path"), StringMember(line, "type"),
			NumberMember(line, "total_size"), NumberMember(line, "total_disk")});
	}
	return entries;
}

std::vector<std::string> PathsOf(const std::vector<JsonEntry>& entries)
{
	std::vector<std::string> paths;
	for (const JsonEntry& entry : entries)
		paths.push_back(entry.path);
	return paths;
}

// The paths of a text listing without data columns, from its drawing: an
// entry at depth d is preceded by d tabs, the last followed by "|--" or
// "`--".
std::vector<std::string> TextPaths(const std::string& text)
{
	std::vector<std::string> paths;
	std::vector<std::string> stack;
	for (const std::string& line : Lines(text)) {
		size_t depth = 0;
		size_t at = 0;
		while (at < line.size() && line[at] == '\t') {
			depth++;
			at++;
			if (line.compare(at, 3, "|--") == 0 || line.compare(at, 3, "`--") == 0) {
				at += 3;
				break;
			}
			if (at < line.size() && line[at] == '|')
				at++;
		}
		stack.resize(depth);
		std::string path;
		for (const std::string& folder : stack)
			path += folder + "/";
		std::string name = line.substr(at);
		if (name.size() > 4 && name.compare(name.size() - 4, 4, " (S)") == 0)
			name.resize(name.size() - 4);
		paths.push_back(path + name);
		stack.push_back(name);
	}
	return paths;
}

// The size column's text: decimal units, integer division.
std::string SizeColumn(long long size)
{
	if (size <= 1000)
		return std::to_string(size) + " octets";
	if (size <= 1000000)
		return std::to_string(size / 1000) + " Ko";
	return std::to_string(size / 1000000) + " Mo";
}

void SetTimes(const std::string& path, time_t seconds, long nanoseconds)
{
	timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
	ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void MakeHardLink(const std::string& existing, const std::string& path)
{
	ASSERT_EQ(link(existing.c_str(), path.c_str()), 0) << path;
}

class ListScope : public ListProgramTest {
protected:
	ProcessResult Run(std::vector<std::string> arguments, const std::string& root)
	{
		arguments.push_back(root);
		return ListProgramTest::Run(std::move(arguments));
	}

	// The entries of a jsonl listing; the run must succeed.
	std::vector<JsonEntry> ListJson(std::vector<std::string> arguments, const std::string& root,
		std::string* summary = nullptr)
	{
		arguments.insert(arguments.begin(), "--format=jsonl");
		ProcessResult result = Run(arguments, root);
		EXPECT_EQ(result.exitCode, 0) << result.err;
		EXPECT_EQ(result.err, "");
		return JsonEntries(result.out, summary);
	}
};

// A tree whose names, sizes and times reach every rule of the orders, with
// ties on size and times and links beside folders.
void BuildSortTree(const std::string& root)
{
	BuildTree(root,
		"B = 12345\n"
		"a = 12345\n"
		"a1 = x\n"
		"a10 = xx\n"
		"a2 = xx\n"
		"a01 = xxx\n"
		"file-1.10.txt = 1234567\n"
		"file-1.2.txt\n"
		"file.tar.gz = 1234567\n"
		"\xc3\xa9t\xc3\xa9 = 42\n"
		".hidden = 1\n"
		"~tilde\n"
		"Dir/\n"
		"  z9\n"
		"  z10 = 1\n"
		"  Z = 22\n"
		"dir10/\n"
		"  deep/\n"
		"    b\n"
		"    a\n"
		"dir2/\n"
		"to-dir2 -> dir2\n"
		"to-a -> a\n");
	// Ties: a and B share their times, dir2 and file.tar.gz too.
	SetTimes(root + "/a", 1700000000, 5);
	SetTimes(root + "/B", 1700000000, 5);
	SetTimes(root + "/file.tar.gz", 1600000000, 0);
	SetTimes(root + "/dir2", 1600000000, 0);
	SetTimes(root + "/a10", 1800000000, 999999999);
	SetTimes(root + "/to-a", 1500000000, 0);
}

} // namespace

// Every key, reversed or not, folders first or not: the jsonl paths in the
// model's order, and the text in the same order.
TEST_F(ListScope, SortsEachFolderAsTheModelDoes)
{
	TempDir tree;
	BuildSortTree(tree.Path());
	std::vector<ModelEntry> model = ReadModel(tree.Path());
	for (const char* key : {"none", "name", "version", "size", "mtime", "ctime"}) {
		for (int flags = 0; flags < 4; flags++) {
			SortCase sortCase {key, (flags & 1) != 0, (flags & 2) != 0};
			std::vector<std::string> arguments = {"--symlinks", std::string("--sort=") + key};
			if (sortCase.reverse)
				arguments.push_back("-r");
			if (sortCase.dirsFirst)
				arguments.push_back("--dirsfirst");
			std::string words;
			for (const std::string& word : arguments)
				words += " " + word;
			SCOPED_TRACE(words);
			std::vector<std::string> expected;
			AppendInOrder(model, sortCase, &expected);
			EXPECT_EQ(PathsOf(ListJson(arguments, tree.Path())), expected);
			ProcessResult text = Run(arguments, tree.Path());
			EXPECT_EQ(text.exitCode, 0) << text.err;
			EXPECT_EQ(TextPaths(text.out), expected);
		}
	}
}

namespace {

void BuildScopeTree(const std::string& root)
{
	BuildTree(root,
		"src/\n"
		"  main.c\n"
		"  main.o\n"
		"  util/\n"
		"    x.h\n"
		"    x.o\n"
		"    build/\n"
		"      out\n"
		"build/\n"
		"  a.o\n"
		"  log\n"
		"docs/\n"
		"  x.tmp\n"
		"  x.txt\n"
		"  sub/\n"
		"    x.tmp\n"
		"cache/\n"
		"  blob\n"
		"  inner/\n"
		"    more\n"
		"fakecache/\n"
		"  data\n"
		"linkedcache/\n"
		"  data\n"
		"with space\n"
		".git/\n"
		"  config\n"
		"#hash\n");
	WriteFile(root + "/cache/CACHEDIR.TAG", std::string(kSignature) + "\n# a cache\n");
	WriteFile(root + "/fakecache/CACHEDIR.TAG", "Signature: not this one");
	MakeLink("../cache/CACHEDIR.TAG", root + "/linkedcache/CACHEDIR.TAG");
}

// The paths find gives: below `root`, at most `maxDepth` levels down (0:
// all), without what the name globs match and what lies below it.
std::vector<std::string> FindPaths(const std::string& root, int maxDepth,
	const std::vector<std::string>& names, bool sameFileSystem = false)
{
	std::vector<std::string> command = {"env", "LC_ALL=C", "find", root, "-mindepth", "1"};
	if (maxDepth > 0)
		command.insert(command.end(), {"-maxdepth", std::to_string(maxDepth)});
	if (sameFileSystem)
		command.push_back("-xdev");
	if (!names.empty()) {
		command.push_back("(");
		for (size_t i = 0; i < names.size(); i++) {
			if (i > 0)
				command.push_back("-o");
			command.insert(command.end(), {"-name", names[i]});
		}
		command.insert(command.end(), {")", "-prune", "-o"});
	}
	command.push_back("-print");
	ProcessResult result = RunProcess(command);
	EXPECT_EQ(result.exitCode, 0) << result.err;
	std::vector<std::string> paths;
	for (const std::string& line : Lines(result.out))
		paths.push_back(line.substr(root.size() + 1));
	return paths;
}

// `paths` without `excluded` and what lies below them.
std::vector<std::string> Without(std::vector<std::string> paths,
	const std::vector<std::string>& excluded)
{
	std::erase_if(paths, [&](const std::string& path) {
		for (const std::string& gone : excluded) {
			if (path == gone || path.rfind(gone + "/", 0) == 0)
				return true;
		}
		return false;
	});
	return paths;
}

std::set<std::string> AsSet(const std::vector<std::string>& paths)
{
	return {paths.begin(), paths.end()};
}

} // namespace

// Name globs against find -name (fnmatch without flags, pruned), path
// globs, exclude files and cache tags against the paths they name.
TEST_F(ListScope, ExcludesWhatTheGlobsAndTagsName)
{
	TempDir tree;
	BuildScopeTree(tree.Path());
	TempDir other;
	WriteFile(other / "globs", "# build products\n*.o\n\n\\#hash\n/docs\n");
	struct Case {
		std::vector<std::string> arguments;
		std::vector<std::string> names; // as find -name takes them
		std::vector<std::string> paths; // left out with what lies below
	} cases[] = {
		{{"--exclude=*.o"}, {"*.o"}, {}},
		{{"--exclude", "build"}, {"build"}, {}},
		{{"--exclude=build/"}, {"build"}, {}},
		{{"--exclude=[.]*", "--exclude=with space"}, {"[.]*", "with space"}, {}},
		{{"--exclude=?.t?t"}, {"?.t?t"}, {}},
		{{"--exclude=[!a-w]*"}, {"[!a-w]*"}, {}},
		{{"--exclude=/build"}, {}, {"build"}},
		{{"--exclude=./build"}, {}, {"build"}},
		{{"--exclude=src/*.o"}, {}, {"src/main.o"}},
		{{"--exclude=src/*"}, {}, {"src/main.c", "src/main.o", "src/util"}},
		{{"--exclude=*/x.*"}, {}, {"docs/x.tmp", "docs/x.txt"}},
		{{"--exclude=docs/*/x.tmp"}, {}, {"docs/sub/x.tmp"}},
		{{"--exclude=src/util/build"}, {}, {"src/util/build"}},
		{{"--exclude-from=" + (other / "globs")}, {"*.o"}, {"#hash", "docs"}},
		{{"--exclude-caches"}, {}, {"cache"}},
		{{"--exclude-caches", "--exclude=*.o", "--exclude=/docs"}, {"*.o"}, {"cache", "docs"}},
	};
	for (Case& c : cases) {
		SCOPED_TRACE(c.arguments[0]);
		// find lists links too.
		c.arguments.push_back("--symlinks");
		std::vector<std::string> expected = Without(FindPaths(tree.Path(), 0, c.names), c.paths);
		std::vector<std::string> listed = PathsOf(ListJson(c.arguments, tree.Path()));
		EXPECT_EQ(AsSet(listed), AsSet(expected));
		EXPECT_EQ(listed.size(), expected.size());
		ProcessResult text = Run(c.arguments, tree.Path());
		EXPECT_EQ(text.exitCode, 0) << text.err;
		EXPECT_EQ(TextPaths(text.out), listed);
	}
}

// The ncdu form keeps what is excluded, marked, with nothing below it.
TEST_F(ListScope, NcduMarksExcludedEntries)
{
	TempDir tree;
	BuildScopeTree(tree.Path());
	ProcessResult result =
		Run({"--format=ncdu", "--exclude=build", "--exclude-caches"}, tree.Path());
	ASSERT_EQ(result.exitCode, 0) << result.err;
	for (const char* name : {"build", "cache"}) {
		size_t start = result.out.find(std::string("{\"name\":\"") + name + "\"");
		ASSERT_NE(start, std::string::npos) << name;
		std::string object = result.out.substr(start, result.out.find('}', start) - start);
		EXPECT_NE(object.find("\"excluded\":"), std::string::npos) << object;
	}
	// Nothing below them: neither a.o nor blob.
	EXPECT_EQ(result.out.find("\"name\":\"a.o\""), std::string::npos);
	EXPECT_EQ(result.out.find("\"name\":\"blob\""), std::string::npos);
	EXPECT_EQ(result.out.find("\"name\":\"out\""), std::string::npos);
	EXPECT_NE(result.out.find("\"name\":\"main.o\""), std::string::npos);
}

// -L N lists what find -maxdepth N finds; with excludes, what both keep.
TEST_F(ListScope, MaxDepthListsAsFindMaxDepth)
{
	TempDir tree;
	BuildScopeTree(tree.Path());
	for (int depth : {1, 2, 3, 4, 100}) {
		SCOPED_TRACE(depth);
		std::vector<std::string> expected = FindPaths(tree.Path(), depth, {});
		std::vector<std::string> listed =
			PathsOf(ListJson({"--symlinks", "-L", std::to_string(depth)}, tree.Path()));
		EXPECT_EQ(AsSet(listed), AsSet(expected));
		EXPECT_EQ(listed.size(), expected.size());
		ProcessResult text =
			Run({"--symlinks", "--max-depth=" + std::to_string(depth)}, tree.Path());
		EXPECT_EQ(TextPaths(text.out), listed);
	}
	EXPECT_EQ(AsSet(PathsOf(
				  ListJson({"--symlinks", "-L2", "--exclude=*.o", "--exclude=docs"}, tree.Path()))),
		AsSet(FindPaths(tree.Path(), 2, {"*.o", "docs"})));
	// As deep as --no-subdirs.
	EXPECT_EQ(AsSet(PathsOf(ListJson({"-L", "1"}, tree.Path()))),
		AsSet(PathsOf(ListJson({"--no-subdirs"}, tree.Path()))));
}

// -x against find -xdev, with a file system mounted inside the tree in a
// mount namespace of its own.
TEST_F(ListScope, OneFileSystemListsAMountPointWithNothingBelow)
{
	TempDir tree;
	BuildScopeTree(tree.Path());
	MakeDir(tree / "mnt");
	std::string script = "mount -t tmpfs none \"$1/mnt\" || exit 77\n"
						 "touch \"$1/mnt/inside\" && mkdir \"$1/mnt/folder\" || exit 1\n"
						 "find \"$1\" -mindepth 1 -xdev > \"$2/find\" || exit 1\n"
						 "\"$3\" --format=jsonl --symlinks -x \"$1\" > \"$2/listing\" || exit 1\n"
						 "\"$3\" --format=jsonl --symlinks \"$1\" > \"$2/whole\"\n";
	TempDir out;
	std::vector<std::string> unshare = {"unshare", "-m", "bash", "-c", script, "bash"};
	if (geteuid() != 0)
		unshare.insert(unshare.begin() + 1, "-r");
	unshare.insert(unshare.end(), {tree.Path(), out.Path(), fProgram});
	ProcessResult result = RunProcess(unshare);
	if (result.exitCode == 77 || (result.exitCode != 0 && result.err.find("unshare") == 0))
		GTEST_SKIP() << "no private mount namespace here: " << result.err;
	ASSERT_EQ(result.exitCode, 0) << result.err;
	std::vector<std::string> expected;
	for (const std::string& line : Lines(ReadFile(out / "find")))
		expected.push_back(line.substr(tree.Path().size() + 1));
	std::vector<std::string> listed = PathsOf(JsonEntries(ReadFile(out / "listing")));
	EXPECT_EQ(AsSet(listed), AsSet(expected));
	EXPECT_EQ(std::count(expected.begin(), expected.end(), "mnt"), 1);
	// Without -x the mounted file system is listed too.
	std::set<std::string> whole = AsSet(PathsOf(JsonEntries(ReadFile(out / "whole"))));
	EXPECT_EQ(whole.count("mnt/inside"), 1u);
}

namespace {

// A tree with hard links within a folder, across folders and to the top,
// a sparse file and a link.
void BuildTotalsTree(const std::string& root)
{
	BuildTree(root,
		"a/\n"
		"  sub/\n"
		"    g\n"
		"b/\n"
		"top\n"
		"empty/\n");
	WriteFile(root + "/a/f1", std::string(1000, 'x'));
	WriteFile(root + "/a/sub/g", std::string(5000, 'g'));
	WriteFile(root + "/b/h", std::string(70000, 'h'));
	WriteFile(root + "/top", std::string(300, 't'));
	MakeSparseFile(root + "/b/sparse", 3000000);
	MakeHardLink(root + "/a/f1", root + "/a/f1-again");
	MakeHardLink(root + "/b/h", root + "/a/sub/h-from-b");
	MakeHardLink(root + "/a/sub/g", root + "/g-at-top");
	MakeLink("a/sub", root + "/to-sub");
}

struct Totals {
	long long size = 0;
	long long disk = 0;
};

// The folder at `folder` ("" for the root) and everything in `listed` below
// it, each (device, inode) once.
Totals TotalsOf(const std::string& root, const std::string& folder,
	const std::vector<std::string>& listed)
{
	Totals totals;
	std::set<std::pair<dev_t, ino_t>> seen;
	auto add = [&](const std::string& path) {
		struct stat info {};
		EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
		if (!seen.insert({info.st_dev, info.st_ino}).second)
			return;
		totals.size += info.st_size;
		totals.disk += static_cast<long long>(info.st_blocks) * 512;
	};
	add(folder.empty() ? root : root + "/" + folder);
	for (const std::string& path : listed) {
		if (folder.empty() || path.rfind(folder + "/", 0) == 0)
			add(root + "/" + path);
	}
	return totals;
}

} // namespace

// --du: each folder's totals in jsonl and in the text's size column, and
// the root's in the summary, against lstat sums over what is listed.
TEST_F(ListScope, DiskUsageTotalsCountWhatIsListedAndEachHardLinkOnce)
{
	TempDir tree;
	BuildTotalsTree(tree.Path());
	struct Case {
		std::vector<std::string> arguments;
		int maxDepth; // as find -maxdepth; 0 for all
		std::vector<std::string> names; // excluded, as find -name
		bool links;
	} cases[] = {
		{{"--du"}, 0, {}, false},
		{{"--du", "--symlinks"}, 0, {}, true},
		{{"--du", "--exclude=b"}, 0, {"b"}, false},
		{{"--du", "--exclude=h-from-b", "--exclude=g-at-top"}, 0, {"h-from-b", "g-at-top"}, false},
		{{"--du", "-L", "1"}, 1, {}, false},
		{{"--du", "-L", "2"}, 2, {}, false},
		{{"--du", "--no-subdirs"}, 1, {}, false},
	};
	for (const Case& c : cases) {
		std::string words;
		for (const std::string& word : c.arguments)
			words += " " + word;
		SCOPED_TRACE(words);
		std::vector<std::string> listed = FindPaths(tree.Path(), c.maxDepth, c.names);
		if (!c.links)
			std::erase(listed, "to-sub");

		std::string summary;
		std::vector<JsonEntry> entries = ListJson(c.arguments, tree.Path(), &summary);
		EXPECT_EQ(AsSet(PathsOf(entries)), AsSet(listed));
		for (const JsonEntry& entry : entries) {
			SCOPED_TRACE(entry.path);
			if (entry.type != "dir") {
				EXPECT_EQ(entry.totalSize, -1) << "only folders have totals";
				continue;
			}
			Totals totals = TotalsOf(tree.Path(), entry.path, listed);
			EXPECT_EQ(entry.totalSize, totals.size);
			EXPECT_EQ(entry.totalDisk, totals.disk);
		}
		Totals root = TotalsOf(tree.Path(), "", listed);
		EXPECT_EQ(NumberMember(summary, "total_size"), root.size) << summary;
		EXPECT_EQ(NumberMember(summary, "total_disk"), root.disk) << summary;

		// The text: --du brings the size column, folders show their totals.
		ProcessResult text = Run(c.arguments, tree.Path());
		EXPECT_EQ(text.exitCode, 0) << text.err;
		std::vector<std::string> lines = Lines(text.out);
		ASSERT_EQ(lines.size(), entries.size());
		for (size_t i = 0; i < lines.size(); i++) {
			struct stat info {};
			lstat((tree / entries[i].path).c_str(), &info);
			std::string column = S_ISLNK(info.st_mode) ? "SYMLINK"
				: S_ISDIR(info.st_mode)
				? SizeColumn(TotalsOf(tree.Path(), entries[i].path, listed).size)
				: SizeColumn(info.st_size);
			std::string line = lines[i];
			while (!line.empty() && line.back() == ' ')
				line.pop_back();
			EXPECT_TRUE(line.size() > column.size()
				&& line.compare(line.size() - column.size() - 1, column.size() + 1, " " + column)
					== 0)
				<< "'" << lines[i] << "' should end with '" << column << "'";
		}
	}
}

// With --du, --sort=size orders folders by their totals, as tree does.
TEST_F(ListScope, DiskUsageSortsFoldersByTheirTotals)
{
	TempDir tree;
	BuildTotalsTree(tree.Path());
	std::vector<std::string> listed = FindPaths(tree.Path(), 1, {});
	std::erase(listed, "to-sub");
	// At the top: the totals of the folders, the sizes of the files.
	std::vector<std::string> everything = FindPaths(tree.Path(), 0, {});
	std::erase(everything, "to-sub");
	std::vector<std::pair<long long, std::string>> sizes;
	for (const std::string& path : listed) {
		struct stat info {};
		lstat((tree / path).c_str(), &info);
		long long size = S_ISDIR(info.st_mode) ? TotalsOf(tree.Path(), path, everything).size
											   : static_cast<long long>(info.st_size);
		sizes.push_back({-size, path});
	}
	std::sort(sizes.begin(), sizes.end());
	std::vector<std::string> expected;
	for (const auto& [size, path] : sizes)
		expected.push_back(path);

	std::vector<std::string> top;
	for (const JsonEntry& entry : ListJson({"--du", "--sort=size"}, tree.Path())) {
		if (entry.path.find('/') == std::string::npos)
			top.push_back(entry.path);
	}
	EXPECT_EQ(top, expected);
}

// The same scope through the listing job, in this process: the JSON Lines
// form read back, the text's lines counted, against models of their own.

namespace {

struct ScopeCase {
	const char* name;
	std::function<void(ListingOptions&)> set;
	// Whether the model keeps an entry (by path and name), and how folders
	// are ordered.
	std::function<bool(const WalkedEntry&)> keeps;
};

bool Matches(const char* glob, const std::string& text, int flags)
{
	return fnmatch(glob, text.c_str(), flags) == 0;
}

// The model's entries in the order --sort=name (with these switches) puts
// them: per folder, byte order of the names.
std::vector<std::string> SortedPaths(const std::string& root, const std::string& relative,
	bool dirsFirst, bool reverse)
{
	std::vector<std::string> paths;
	std::string folder = relative.empty() ? root : root + "/" + relative;
	std::vector<std::string> names = ReadDirOrder(folder);
	std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
		struct stat infoA {
		}, infoB {};
		lstat((folder + "/" + a).c_str(), &infoA);
		lstat((folder + "/" + b).c_str(), &infoB);
		bool dirA = S_ISDIR(infoA.st_mode);
		bool dirB = S_ISDIR(infoB.st_mode);
		if (dirsFirst && dirA != dirB)
			return dirA;
		int order = memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
		if (order == 0)
			order = a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
		return reverse ? order > 0 : order < 0;
	});
	for (const std::string& name : names) {
		std::string path = relative.empty() ? name : relative + "/" + name;
		paths.push_back(path);
		struct stat info {};
		if (lstat((root + "/" + path).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
			std::vector<std::string> below = SortedPaths(root, path, dirsFirst, reverse);
			paths.insert(paths.end(), below.begin(), below.end());
		}
	}
	return paths;
}

void BuildJobScopeTree(const std::string& root)
{
	BuildTree(root,
		"b.o = object\nB.txt = text\na10 = x\na9 = x\nkeep/\n  drop-me = x\n  stay = x\n"
		"  sub/\n    x.o\n    deeper/\n      bottom = x\ncache/\n  CACHEDIR.TAG = "
		"Signature: 8a477f597d28d172789f06886806bc55 more\n  inside = x\nfake-cache/\n"
		"  CACHEDIR.TAG = Signature: not it\n  kept = x\nlink -> keep\n\xC3\xA9t\xC3\xA9 = x\n");
}

} // namespace

// Excludes, depth and cache tags leave out what an independent model leaves
// out, keeping the order of the rest.
TEST(ListingScope, ExcludesAndDepthAgainstAModel)
{
	TempDir root;
	BuildJobScopeTree(root.Path());
	const ScopeCase cases[] = {
		{"exclude by name",
			[](ListingOptions& o) {
				o.excludes = {"*.o", "drop-*"};
			},
			[](const WalkedEntry& e) {
				return !Matches("*.o", e.name, 0) && !Matches("drop-*", e.name, 0);
			}},
		{"exclude by path",
			[](ListingOptions& o) {
				o.excludes = {"keep/sub", "*/x.o"};
			},
			[](const WalkedEntry& e) {
				return !Matches("keep/sub", e.path, FNM_PATHNAME)
					&& e.path.rfind("keep/sub/", 0) != 0 && !Matches("*/x.o", e.path, FNM_PATHNAME);
			}},
		{"anchored path glob", [](ListingOptions& o) { o.excludes = {"/keep/s*"}; },
			[](const WalkedEntry& e) {
				return !Matches("keep/s*", e.path, FNM_PATHNAME)
					&& e.path.rfind("keep/sub/", 0) != 0;
			}},
		{"depth 1", [](ListingOptions& o) { o.maxDepth = 1; },
			[](const WalkedEntry& e) { return e.depth < 1; }},
		{"depth 2", [](ListingOptions& o) { o.maxDepth = 2; },
			[](const WalkedEntry& e) { return e.depth < 2; }},
		{"cache tags", [](ListingOptions& o) { o.excludeCaches = true; },
			[](const WalkedEntry& e) {
				return e.path != "cache" && e.path.rfind("cache/", 0) != 0;
			}},
	};
	for (const ScopeCase& test : cases) {
		SCOPED_TRACE(test.name);
		ListingOptions options = JsonOptions();
		test.set(options);
		JsonLines lines = ReadLines(Listing(root.Path(), options));
		ASSERT_EQ(lines.problem, "");
		std::vector<std::string> expected;
		for (const WalkedEntry& entry : WalkModel(root.Path())) {
			if (test.keeps(entry))
				expected.push_back(entry.path);
		}
		EXPECT_EQ(PathsOf(lines), expected);
		// The text lists the same entries.
		ListingOptions text = options;
		text.format = ListingFormat::kText;
		EXPECT_EQ(SplitLines(Listing(root.Path(), text)).size(), expected.size());
	}
}

// Sorted by name, with folders first, reversed: per folder, the byte order
// of the names, the same in the text and the JSON Lines.
TEST(ListingScope, SortedByNameAgainstByteOrder)
{
	TempDir root;
	BuildJobScopeTree(root.Path());
	for (bool dirsFirst : {false, true}) {
		for (bool reverse : {false, true}) {
			SCOPED_TRACE(std::string(dirsFirst ? "dirsfirst " : "") + (reverse ? "reverse" : ""));
			ListingOptions options = JsonOptions();
			options.sort = SortKey::kName;
			options.dirsFirst = dirsFirst;
			options.reverse = reverse;
			JsonLines lines = ReadLines(Listing(root.Path(), options));
			ASSERT_EQ(lines.problem, "");
			std::vector<std::string> expected = SortedPaths(root.Path(), "", dirsFirst, reverse);
			EXPECT_EQ(PathsOf(lines), expected);
		}
	}
	// The tree's corners follow the sorted order: the last name of each
	// folder gets "`".
	ListingOptions text = Options(true, true);
	text.sort = SortKey::kName;
	std::vector<std::string> lines = SplitLines(Listing(root.Path(), text));
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(lines.front(), "B.txt\n");
	EXPECT_EQ(lines.back(), "\xC3\xA9t\xC3\xA9\n");
	EXPECT_NE(std::find(lines.begin(), lines.end(), "\t|--stay\n"), lines.end());
	EXPECT_NE(std::find(lines.begin(), lines.end(), "\t`--sub\n"), lines.end());
	EXPECT_NE(std::find(lines.begin(), lines.end(), "\t|--drop-me\n"), lines.end());
}

// A folder's total is itself and everything listed below it, a file with
// several links once in each total; the text's size column shows it.
TEST(ListingScope, TotalsCountEachHardLinkOnce)
{
	TempDir root;
	BuildTree(root.Path(), "top/\n  a = 12345\n  inner/\n    b = 1234567\n  other/\n    c = 12\n");
	ASSERT_EQ(link((root / "top/a").c_str(), (root / "top/inner/a-again").c_str()), 0);
	ASSERT_EQ(link((root / "top/a").c_str(), (root / "top/other/a-too").c_str()), 0);
	MakeSparseFile(root / "top/inner/big", 3000000);

	ListingOptions options = JsonOptions();
	options.du = true;
	JsonLines lines = ReadLines(Listing(root.Path(), options));
	ASSERT_EQ(lines.problem, "");
	// The model: for each folder, the sizes of itself and all below, each
	// (device, inode) once.
	std::vector<WalkedEntry> model = WalkModel(root.Path());
	auto totalOf = [&](const std::string& folder, bool disk) {
		std::set<std::pair<dev_t, ino_t>> seen;
		int64_t total = 0;
		for (const WalkedEntry& entry : model) {
			if (entry.path != folder && entry.path.rfind(folder + "/", 0) != 0)
				continue;
			if (!seen.insert({entry.info.st_dev, entry.info.st_ino}).second)
				continue;
			total += disk ? static_cast<int64_t>(entry.info.st_blocks) * 512 : entry.info.st_size;
		}
		return total;
	};
	int checked = 0;
	for (const JsonValue* entry : lines.Entries()) {
		std::string path = entry->Name("path");
		if (entry->String("type") != "dir") {
			EXPECT_FALSE(entry->Has("total_size")) << path;
			continue;
		}
		EXPECT_EQ(entry->Number("total_size"), totalOf(path, false)) << path;
		EXPECT_EQ(entry->Number("total_disk"), totalOf(path, true)) << path;
		checked++;
	}
	EXPECT_EQ(checked, 3);
	struct stat rootInfo {};
	ASSERT_EQ(lstat(root.Path().c_str(), &rootInfo), 0);
	EXPECT_EQ(lines.records.back().Number("total_size"), rootInfo.st_size + totalOf("top", false));

	// The text shows the totals in the size column, and nothing else moves.
	ListingOptions text = Options(true, false, true);
	std::string plain = Listing(root.Path(), text);
	text.du = true;
	std::string totals = Listing(root.Path(), text);
	std::vector<std::string> plainLines = SplitLines(plain);
	std::vector<std::string> totalLines = SplitLines(totals);
	ASSERT_EQ(plainLines.size(), totalLines.size());
	for (size_t i = 0; i < plainLines.size(); i++) {
		size_t column = plainLines[i].find_first_of("0123456789", 20);
		ASSERT_NE(column, std::string::npos) << plainLines[i];
		EXPECT_EQ(plainLines[i].substr(0, column), totalLines[i].substr(0, column));
	}
	// "top" is the first line.
	ASSERT_EQ(totalLines[0].rfind("top ", 0), 0u);
	EXPECT_EQ(totalLines[0].substr(totalLines[0].find_first_of("0123456789")),
		SizeText(totalOf("top", false)) + " \n");
}

namespace {

// ncdu's form of the folder, written by the job.
std::string NcduOf(const std::string& path, const ListingOptions& base = Options(true, false))
{
	ListingOptions options = base;
	options.format = ListingFormat::kNcdu;
	return Listing(path, options);
}

} // namespace

// With one file system, a folder on another (/proc, always a file system of
// its own) is listed but not read; the folders of the root's own file
// system are read. The ncdu form marks it as ncdu does.
TEST(ListingScope, OneFileSystemStopsAtOtherFileSystems)
{
	struct stat rootInfo {
	}, procInfo {};
	if (stat("/", &rootInfo) != 0 || stat("/proc", &procInfo) != 0
		|| rootInfo.st_dev == procInfo.st_dev)
		GTEST_SKIP() << "no /proc of its own";
	ListingOptions options = JsonOptions(false);
	options.maxDepth = 2;
	options.oneFileSystem = true;
	JsonLines lines = ReadLines(Listing("/", options));
	ASSERT_EQ(lines.problem, "");
	std::vector<std::string> paths = PathsOf(lines);
	EXPECT_NE(std::find(paths.begin(), paths.end(), "proc"), paths.end());
	for (const std::string& path : paths)
		EXPECT_NE(path.rfind("proc/", 0), 0u) << path;
	// Without it, /proc is read like any folder.
	options.oneFileSystem = false;
	std::vector<std::string> all = PathsOf(ReadLines(Listing("/", options)));
	EXPECT_TRUE(std::any_of(all.begin(), all.end(),
		[](const std::string& path) { return path.rfind("proc/", 0) == 0; }));

	ListingOptions ncdu = Options(false, false);
	ncdu.subdirs = true;
	ncdu.maxDepth = 1;
	ncdu.oneFileSystem = true;
	std::string form = NcduOf("/", ncdu);
	EXPECT_NE(form.find("[{\"name\":\"proc\","), std::string::npos);
	size_t proc = form.find("[{\"name\":\"proc\",");
	EXPECT_NE(form.find("\"excluded\":\"othfs\"}]", proc), std::string::npos);
}
