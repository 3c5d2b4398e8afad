// The globs of --exclude and --exclude-from, and the cache directory tags
// of --exclude-caches.

#include <gtest/gtest.h>

#include <clocale>
#include <fcntl.h>
#include <fnmatch.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <Directory.h>
#include <Entry.h>

#include "ExcludeRules.h"
#include "FixtureTree.h"

namespace {

constexpr const char* kSignature = "Signature: 8a477f597d28d172789f06886806bc55";

std::string NameOf(const std::string& path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

TEST(ExcludeRules, MatchesNamesAndPathsAsDocumented)
{
	struct Case {
		std::vector<std::string> globs;
		std::string path; // relative to the root; the name is its last component
		bool excluded;
	} cases[] = {
		// A glob without "/" is a name, at any depth.
		{{"*.o"}, "main.o", true},
		{{"*.o"}, "src/util/main.o", true},
		{{"*.o"}, "main.c", false},
		{{"*.o"}, "x.o/main.c", false}, // only the entry's own name counts
		{{"build"}, "a/b/build", true},
		{{"build"}, "builder", false},
		{{"build/"}, "src/build", true},
		// Anchored at the root.
		{{"/build"}, "build", true},
		{{"/build"}, "src/build", false},
		{{"./build"}, "build", true},
		{{"./build"}, "src/build", false},
		// A glob with "/": the whole path, "*" and "?" within one component.
		{{"src/*.o"}, "src/a.o", true},
		{{"src/*.o"}, "src/util/a.o", false},
		{{"src/*.o"}, "a.o", false},
		{{"src/*.o"}, "x/src/a.o", false},
		{{"src/*"}, "src/util", true},
		{{"*/tmp"}, "a/tmp", true},
		{{"*/tmp"}, "a/b/tmp", false},
		{{"*/tmp"}, "tmp", false},
		{{"a/*/c"}, "a/b/c", true},
		{{"a/*/c"}, "a/b/x/c", false},
		{{"x/a?b"}, "x/a/b", false},
		{{"/src/util/"}, "src/util", true},
		{{"src//util"}, "src/util", true},
		// fnmatch's syntax.
		{{"?"}, "a", true},
		{{"?"}, "ab", false},
		{{"??"}, "\xc3\xa9", true}, // bytes: "é" is two
		{{"[abc].txt"}, "b.txt", true},
		{{"[abc].txt"}, "d.txt", false},
		{{"[!abc].txt"}, "d.txt", true},
		{{"[!abc].txt"}, "a.txt", false},
		{{"[^abc].txt"}, "a.txt", false},
		{{"[a-c]x"}, "bx", true},
		{{"[a-c]x"}, "dx", false},
		{{"[]]"}, "]", true},
		{{"[!]]"}, "a", true},
		{{"[!]]"}, "]", false},
		{{"[a-]"}, "-", true},
		{{"[[:digit:]]*"}, "9lives", true},
		{{"[[:digit:]]*"}, "lives", false},
		{{"[[:upper:][:digit:]]"}, "Q", true},
		{{"[\\]]"}, "]", true},
		{{"\\*"}, "*", true},
		{{"\\*"}, "a", false},
		{{"a\\?"}, "a?", true},
		{{"a\\?"}, "ab", false},
		{{"\\#x"}, "#x", true},
		{{"["}, "[", true}, // a "[" without "]" is itself
		{{"a[b"}, "a[b", true},
		{{"a\\"}, "a\\", false}, // a "\" at the end matches nothing
		{{"*"}, "anything/at/all", true},
		{{".*"}, ".git", true},
		{{"*"}, ".git", true}, // no special dot
		{{"a*b*c"}, "aXbYc", true},
		{{"a*b*c"}, "abc", true},
		{{"a*b*c"}, "aXbY", false},
		{{"*ab*ab"}, "xabyabab", true},
		{{"\xff*"}, "\xff\xfe", true},
		// Several globs: any of them.
		{{"*.o", "/build", "docs/*.tmp"}, "docs/x.tmp", true},
		{{"*.o", "/build", "docs/*.tmp"}, "docs/x.txt", false},
		// Nothing to match with.
		{{"", "/", "./"}, "x", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(
			testing::Message() << "globs[0] '" << c.globs[0] << "', path '" << c.path << "'");
		ExcludeRules rules(c.globs);
		EXPECT_EQ(rules.Excludes(NameOf(c.path), c.path), c.excluded);
	}
	EXPECT_TRUE(ExcludeRules({}).IsEmpty());
	EXPECT_TRUE(ExcludeRules({"", "/"}).IsEmpty());
	EXPECT_FALSE(ExcludeRules({"a/b"}).IsEmpty());
}

// The C library's fnmatch as the model, in the C locale: name globs as it
// matches without flags, path globs as with FNM_PATHNAME, for globs and
// texts made at random from the bytes the syntax gives a meaning to.
TEST(ExcludeRules, MatchesAsTheCLibrarysFnmatch)
{
	const char* locale = setlocale(LC_ALL, nullptr);
	std::string saved = locale != nullptr ? locale : "C";
	setlocale(LC_ALL, "C");
	std::mt19937 random(1224);
	auto pick = [&](const std::vector<std::string>& pieces, int most) {
		std::string text;
		int count = static_cast<int>(random() % most);
		for (int i = 0; i < count; i++)
			text += pieces[random() % pieces.size()];
		return text;
	};
	const std::vector<std::string> globPieces = {"a", "b", ".", "*", "*", "?", "[ab]", "[!a]",
		"[a-c]", "[]a]", "[", "\\*", "\\a", "]", "-", "[[:alpha:]]", "[^b]", "\xff"};
	const std::vector<std::string> textPieces = {"a", "b", "c", ".", "*", "[", "]", "-", "\\",
		"\xff"};
	int matches = 0;
	for (int round = 0; round < 20000; round++) {
		std::string glob = pick(globPieces, 6);
		std::string text = pick(textPieces, 6);
		bool expected = fnmatch(glob.c_str(), text.c_str(), 0) == 0;
		matches += expected;
		ASSERT_EQ(MatchesGlob(glob, text), expected) << "'" << glob << "' '" << text << "'";
		if (glob.empty() || text.empty() || glob.back() == '\\')
			continue;
		// The same pieces as components of a path glob and a path.
		std::string pathGlob = "p/" + glob + "/" + pick(globPieces, 3) + "x";
		std::string path = "p/" + text + "/" + pick(textPieces, 3) + "x";
		expected = fnmatch(pathGlob.c_str(), path.c_str(), FNM_PATHNAME) == 0;
		size_t slash = path.rfind('/');
		ASSERT_EQ(ExcludeRules({pathGlob}).Excludes(path.substr(slash + 1), path), expected)
			<< "'" << pathGlob << "' '" << path << "'";
	}
	setlocale(LC_ALL, saved.c_str());
	// The rounds matched both ways often enough to mean something.
	EXPECT_GT(matches, 1000);
}

TEST(ExcludeRules, ReadsAnExcludeFileLikeRsync)
{
	fixture::TempDir folder;
	fixture::WriteFile(folder / "globs",
		"*.o\n"
		"\n"
		"# a comment\n"
		"\\#hash\n"
		"trailing space \r\n"
		"  indented\n"
		"last");
	std::vector<std::string> globs = {"given"};
	ASSERT_EQ(ReadExcludeFile((folder / "globs").c_str(), &globs), B_OK);
	EXPECT_EQ(globs,
		(std::vector<std::string> {"given", "*.o", "\\#hash", "trailing space ", "  indented",
			"last"}));
	ExcludeRules rules(globs);
	EXPECT_TRUE(rules.Excludes("#hash", "#hash"));
	EXPECT_FALSE(rules.Excludes("# a comment", "# a comment"));

	std::vector<std::string> none;
	EXPECT_EQ(ReadExcludeFile((folder / "missing").c_str(), &none), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(ReadExcludeFile(folder.Path().c_str(), &none), B_IS_A_DIRECTORY);
	EXPECT_TRUE(none.empty());
}

TEST(HoldsCacheDirectoryTag, OnlyAValidTagFile)
{
	fixture::TempDir root;
	fixture::WriteFile(root / "target", std::string(kSignature) + "\n");
	struct Case {
		const char* what;
		std::function<void(const std::string& folder)> make;
		bool tagged;
	} cases[] = {
		{"the signature alone",
			[](auto& f) { fixture::WriteFile(f + "/CACHEDIR.TAG", kSignature); }, true},
		{"the signature and a comment",
			[](auto& f) {
				fixture::WriteFile(f + "/CACHEDIR.TAG",
					std::string(kSignature) + "\n# This file is a cache directory tag.\n");
			},
			true},
		{"no tag", [](auto&) {}, false},
		{"one byte short",
			[](auto& f) {
				fixture::WriteFile(f + "/CACHEDIR.TAG", std::string(kSignature).substr(0, 42));
			},
			false},
		{"another case",
			[](auto& f) {
				fixture::WriteFile(f + "/CACHEDIR.TAG",
					"signature: 8a477f597d28d172789f06886806bc55");
			},
			false},
		{"a space before",
			[](auto& f) { fixture::WriteFile(f + "/CACHEDIR.TAG", std::string(" ") + kSignature); },
			false},
		{"a lower-case name", [](auto& f) { fixture::WriteFile(f + "/cachedir.tag", kSignature); },
			false},
		{"a folder", [](auto& f) { fixture::MakeDir(f + "/CACHEDIR.TAG"); }, false},
		{"a link to a valid tag",
			[&](auto& f) { fixture::MakeLink(root / "target", f + "/CACHEDIR.TAG"); }, false},
		// Nobody writes to it: opening it for reading must not wait.
		{"a FIFO", [](auto& f) { ASSERT_EQ(mkfifo((f + "/CACHEDIR.TAG").c_str(), 0644), 0); },
			false},
	};
	int number = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::string folder = root / std::to_string(number++);
		fixture::MakeDir(folder);
		c.make(folder);
		BDirectory directory(folder.c_str());
		ASSERT_EQ(directory.InitCheck(), B_OK);
		EXPECT_EQ(HoldsCacheDirectoryTag(directory), c.tagged);
	}
}

// Read through the folder's handle: a path far beyond PATH_MAX is no
// obstacle.
TEST(HoldsCacheDirectoryTag, FindsTheTagOfAFolderDeepBelow)
{
	fixture::TempDir root;
	const std::string name(200, 'd');
	constexpr int kDepth = 40; // 8,000 bytes of path
	fixture::BuildDeepChain(root.Path(), kDepth, name, "");
	int fd = open(root.Path().c_str(), O_RDONLY | O_DIRECTORY);
	for (int level = 0; level < kDepth; level++) {
		int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
		close(fd);
		fd = next;
	}
	ASSERT_GE(fd, 0);
	int tag = openat(fd, "CACHEDIR.TAG", O_WRONLY | O_CREAT, 0644);
	ASSERT_GE(tag, 0);
	ASSERT_EQ(write(tag, kSignature, 43), 43);
	close(tag);
	close(fd);

	BDirectory directory(root.Path().c_str());
	for (int level = 0; level < kDepth; level++) {
		ASSERT_FALSE(HoldsCacheDirectoryTag(directory)) << level;
		BEntry entry;
		ASSERT_EQ(directory.GetNextEntry(&entry), B_OK);
		ASSERT_EQ(directory.SetTo(&entry), B_OK);
	}
	EXPECT_TRUE(HoldsCacheDirectoryTag(directory));
}
