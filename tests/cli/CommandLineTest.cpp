// The reading of foldtally-list's arguments: what each option sets, and the
// usage errors, without running the program.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "FixtureTree.h"

namespace {

using Arguments = std::vector<std::string>;

// Appends the directory as the last word, so each option is read with a word after it. The tests
// for a missing value can't use this: `-L` alone would become `-L DIR`, and `DIR` would be read as
// the depth. The vector is taken by value, so the append leaves a table's row unchanged.
CommandLine Parse(Arguments arguments)
{
	arguments.push_back("DIR");
	return ParseCommandLine(arguments);
}

} // namespace

// Parses each row on its own and hands the resulting options to the row's predicate. A predicate
// checks just the fields it names; the first row, with no options, pins the defaults, so the
// default of a new option belongs there.
TEST(ParseCommandLine, TheScopeAndFormOptions)
{
	struct Case {
		Arguments arguments;
		// The rows' lambdas take `auto&`, which this signature resolves to a const reference, so a
		// predicate can't alter the options.
		std::function<bool(const ListingOptions&)> holds;
	} cases[] = {
		{{},
			[](auto& o) {
				// A depth of 0 means that none was given. It can't clash with a user's value, as
				// `-L 0` is refused.
				return o.format == ListingFormat::kText && o.sort == SortKey::kNone && !o.reverse
					&& !o.dirsFirst && o.excludes.empty() && !o.excludeCaches && !o.oneFileSystem
					&& o.maxDepth == 0 && !o.du && !o.size;
			}},
		{{"--format=jsonl"}, [](auto& o) { return o.format == ListingFormat::kJsonLines; }},
		{{"--format", "ncdu"}, [](auto& o) { return o.format == ListingFormat::kNcdu; }},
		{{"--format=csv"}, [](auto& o) { return o.format == ListingFormat::kCsv; }},
		{{"--format=ncdu", "--format=text"},
			[](auto& o) { return o.format == ListingFormat::kText; }},
		{{"--sort=name"}, [](auto& o) { return o.sort == SortKey::kName; }},
		{{"--sort", "version"}, [](auto& o) { return o.sort == SortKey::kVersion; }},
		{{"--sort=size"}, [](auto& o) { return o.sort == SortKey::kSize; }},
		{{"--sort=mtime"}, [](auto& o) { return o.sort == SortKey::kModificationTime; }},
		{{"--sort=ctime"}, [](auto& o) { return o.sort == SortKey::kChangeTime; }},
		{{"--sort=name", "--sort=none"}, [](auto& o) { return o.sort == SortKey::kNone; }},
		{{"-r"}, [](auto& o) { return o.reverse; }},
		{{"--reverse"}, [](auto& o) { return o.reverse; }},
		{{"--dirsfirst"}, [](auto& o) { return o.dirsFirst && o.sort == SortKey::kNone; }},
		{{"--exclude=*.o", "--exclude", "build", "--exclude=/a b"},
			[](auto& o) {
				// Globs add up in the order given, unlike `--format` and `--sort`, where the last
				// one wins.
				return o.excludes == Arguments {"*.o", "build", "/a b"};
			}},
		// A value that looks like an option is still the value.
		{{"--exclude", "--du"}, [](auto& o) { return o.excludes == Arguments {"--du"} && !o.du; }},
		{{"--exclude-caches"}, [](auto& o) { return o.excludeCaches; }},
		{{"-x"}, [](auto& o) { return o.oneFileSystem; }},
		{{"--one-file-system"}, [](auto& o) { return o.oneFileSystem; }},
		{{"-L", "1"}, [](auto& o) { return o.maxDepth == 1; }},
		{{"-L3"}, [](auto& o) { return o.maxDepth == 3; }},
		{{"--max-depth=12"}, [](auto& o) { return o.maxDepth == 12; }},
		{{"--max-depth", "2147483647"}, [](auto& o) { return o.maxDepth == 2147483647; }},
		// As tree's --du, it shows the size column.
		{{"--du"}, [](auto& o) { return o.du && o.size; }},
		{{"--size"}, [](auto& o) { return o.size && !o.du; }},
	};
	for (const Case& c : cases) {
		std::string words;
		for (const std::string& word : c.arguments)
			words += " " + word;
		SCOPED_TRACE(words);
		CommandLine line = Parse(c.arguments);
		// An assertion, because the options of a refused line mean nothing; it ends the whole
		// test, so later rows don't run.
		ASSERT_EQ(line.action, CommandLine::Action::List) << line.error;
		// Also shows that an option took no more words than its own: in `-L 1 DIR`, the `1` goes
		// to the option and `DIR` is left as the directory.
		EXPECT_EQ(line.directory, "DIR");
		EXPECT_TRUE(c.holds(line.options));
	}
}

TEST(ParseCommandLine, ExcludeFilesTakeTheirPlaceAmongTheGlobs)
{
	fixture::TempDir folder;
	// Of these four lines two are globs: the `#` line and the empty one are skipped.
	fixture::WriteFile(folder / "globs", "# build products\n*.o\n\nbuild/\n");
	CommandLine line = Parse({"--exclude=first", "--exclude-from=" + (folder / "globs"),
		"--exclude", "last", "--exclude-from", folder / "globs"});
	ASSERT_EQ(line.action, CommandLine::Action::List) << line.error;
	// The file is named twice and its two globs appear twice, so duplicates are kept: 1 + 2 + 1 +
	// 2 = 6 entries. `build/` keeps its slash.
	EXPECT_EQ(line.options.excludes,
		(Arguments {"first", "*.o", "build/", "last", "*.o", "build/"}));

	line = Parse({"--exclude-from=" + (folder / "missing")});
	EXPECT_EQ(line.action, CommandLine::Action::UsageError);
	// The end of the message is the system's text for a file that doesn't exist.
	EXPECT_EQ(line.error,
		"cannot read the exclude file '" + (folder / "missing") + "': No such file or directory");
}

TEST(ParseCommandLine, RefusesWrongValuesWithTheirReason)
{
	struct Case {
		Arguments arguments; // "DIR" follows
		// Compared as a whole, so rewording a message in the parser means changing it here too.
		const char* error;
	} cases[] = {
		{{"--format=xml"}, "invalid format 'xml' (it is text, jsonl, ncdu, html or csv)"},
		{{"--format="}, "invalid format '' (it is text, jsonl, ncdu, html or csv)"},
		{{"--format=JSONL"}, "invalid format 'JSONL' (it is text, jsonl, ncdu, html or csv)"},
		{{"--sort=random"},
			"invalid sort key 'random' (it is none, name, version, size, mtime or ctime)"},
		{{"--sort=-r"}, "invalid sort key '-r' (it is none, name, version, size, mtime or ctime)"},
		{{"-L", "0"}, "invalid depth '0' (it is a number of levels, 1 or more)"},
		{{"-L-1"}, "invalid depth '-1' (it is a number of levels, 1 or more)"},
		{{"--max-depth=two"}, "invalid depth 'two' (it is a number of levels, 1 or more)"},
		{{"--max-depth=3x"}, "invalid depth '3x' (it is a number of levels, 1 or more)"},
		{{"--max-depth="}, "invalid depth '' (it is a number of levels, 1 or more)"},
		{{"--exclude="}, "the exclude glob is empty"},
		{{"--exclude=/"}, "the exclude glob '/' names nothing (it is empty without its \"/\")"},
		{{"--exclude=.//"}, "the exclude glob './/' names nothing (it is empty without its \"/\")"},
		{{"-R"}, "unrecognized option '-R'"},
		{{"--dirs-first"}, "unrecognized option '--dirs-first'"},
		{{"--sorted"}, "unrecognized option '--sorted'"},
		{{"--du=yes"}, "unrecognized option '--du=yes'"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.arguments[0]);
		CommandLine line = Parse(c.arguments);
		EXPECT_EQ(line.action, CommandLine::Action::UsageError);
		EXPECT_EQ(line.error, c.error);
	}
	// A depth beyond any tree's is as deep as there is.
	for (const char* depth :
		{"2147483647", "2147483648", "999999999999", "99999999999999999999999"}) {
		SCOPED_TRACE(depth);
		// The values step over the limits of integer types: the largest 32-bit signed value, one
		// more than it, one that needs 64 bits, and one too large even for those. All must give
		// 2147483647 and not wrap round or be refused.
		CommandLine line = Parse({"-L", depth});
		EXPECT_EQ(line.action, CommandLine::Action::List) << line.error;
		EXPECT_EQ(line.options.maxDepth, 2147483647);
	}
	// A value left out at the end: the directory is not taken for it.
	for (const char* option :
		{"--format", "--sort", "-L", "--max-depth", "--exclude", "--exclude-from"}) {
		SCOPED_TRACE(option);
		// Calls the parser directly, with the directory first, so that the option is the last word
		// and nothing follows it.
		CommandLine line = ParseCommandLine({"DIR", option});
		EXPECT_EQ(line.action, CommandLine::Action::UsageError);
		EXPECT_EQ(line.error, std::string("option '") + option + "' requires an argument");
	}
}
