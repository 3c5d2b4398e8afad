// The orders of --sort: GNU's version order as `ls -v` gives it, and the
// comparison the walk sorts a folder's entries with.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "EntryOrder.h"
#include "FixtureTree.h"

namespace {

std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	for (std::string line : fixture::SplitLines(text)) {
		line.pop_back();
		lines.push_back(line);
	}
	return lines;
}

void ExpectInVersionOrder(const std::vector<std::string>& names)
{
	for (size_t i = 0; i < names.size(); i++) {
		EXPECT_EQ(CompareVersions(names[i], names[i]), 0) << names[i];
		for (size_t j = i + 1; j < names.size(); j++) {
			EXPECT_LT(CompareVersions(names[i], names[j]), 0) << names[i] << " < " << names[j];
			EXPECT_GT(CompareVersions(names[j], names[i]), 0) << names[j] << " > " << names[i];
		}
	}
}

std::vector<std::string> SortedByVersion(std::vector<std::string> names)
{
	std::sort(names.begin(), names.end(),
		[](const std::string& a, const std::string& b) { return CompareVersions(a, b) < 0; });
	return names;
}

// The names as `ls -v` lists them, made as files in a fresh folder.
std::vector<std::string> AsLsOrdersThem(const std::vector<std::string>& names)
{
	fixture::TempDir folder;
	for (const std::string& name : names)
		fixture::WriteFile(folder / name);
	fixture::ProcessResult result = fixture::RunProcess({"env", "LC_ALL=C", "ls", "-1", "-A", "-v",
		"--quoting-style=literal", "--show-control-chars", folder.Path()});
	EXPECT_EQ(result.exitCode, 0) << result.err;
	return Lines(result.out);
}

} // namespace

// The examples of coreutils' manual ("Version sort ordering"), each list in
// the order it gives.
TEST(CompareVersions, OrdersTheManualsExamples)
{
	const std::vector<std::vector<std::string>> lists = {
		{"a1", "a2", "a13", "a120"},
		{"a1", "a1.4", "a1.13", "a1.40", "a2", "a100"},
		{"b1", "b3", "b11", "b20"},
		// Equal numbers ("8.01" and "8.1") go by their bytes.
		{"8.01", "8.1", "8.5", "8.010", "8.10", "8.49", "8.100"},
		{"foo7a.7z", "foo07.7z"},
		{"1.0.5_src.tar.gz", "1.0_src.tar.gz"},
		{"1.0%zzzzz.gz", "1.0.5_src.tar.gz"},
		{"3.0.5", "3.0/"},
		{"az", "a%"},
		{"~", "1~", "1", "1%", "1.2"},
		{"aa", "az", "a%", "a\xce\xb1"},
		{"1abb", "1ab-cd"},
		{"", ".", "..", ".d3", ".d20", "a", "b", "c"},
		{"hello-8.txt", "hello-8.2.txt"},
		{"hello-8.2.txt", "hello-8.10.txt"},
		{"hello.foobar4", "hello.foobar65"},
		{"foo-10.tar.xz", "foo-10.3.tar.gz"},
	};
	for (const std::vector<std::string>& list : lists)
		ExpectInVersionOrder(list);
}

// The same order as `ls -v` on this machine, for names chosen to reach
// every rule, and for many names made at random from the bytes the rules
// tell apart.
TEST(CompareVersions, OrdersAsLsVersionSortDoes)
{
	std::vector<std::string> names = {"a01", "a1", "a001b", "a1b", ".hidden2", ".hidden10", "..x",
		".", "x.tar.gz", "x.tar", "x.tar~", "x-1.2~rc1", "x-1.2", "x-1.2.1", "file~", "file", "~x",
		"1", "01", "001", "a.b.c", "a..a", "a.+", "!a", "a", "Z1", "z1",
		"\xc3\xa9"
		"1",
		"a.1b", "a.b1", "a~b", "a~", "10", "9", "r\xc3\xa9sum\xc3\xa9",
		"\xe4\xb8\xad"
		"2",
		"\xe4\xb8\xad"
		"10",
		"v1.2.3-beta", "v1.2.3", "v1.2.10", ".autom4te.cfg", ".a", ".a1",
		"gcc-c++-10.8.12-0.7rc2.fc9.tar.bz2", "gcc-c++-10.8.12-0.7rc10.fc9.tar.bz2", "a.~1", "a.~",
		"x\xff", "x\x7f", "x.Z", "x.z"};
	names.erase(std::remove(names.begin(), names.end(), "."), names.end());
	EXPECT_EQ(SortedByVersion(names), AsLsOrdersThem(names));

	std::mt19937 random(20261224);
	const std::string bytes = "ab.~09-_Z\xc3";
	std::vector<std::string> made;
	while (made.size() < 400) {
		std::string name;
		int length = 1 + static_cast<int>(random() % 8);
		for (int i = 0; i < length; i++)
			name += bytes[random() % bytes.size()];
		if (name != "." && name != ".." && std::find(made.begin(), made.end(), name) == made.end())
			made.push_back(name);
	}
	EXPECT_EQ(SortedByVersion(made), AsLsOrdersThem(made));
}

namespace {

struct Entry {
	const char* name;
	bool isDirectory;
	off_t size;
	int64 modificationTimeNs;
	int64 changeTimeNs;
};

// In the file system's order: a stable sort keeps it where nothing decides.
const std::vector<Entry> kEntries = {
	{"b10", false, 30, 3000, 5000},
	{"B", true, 4096, 1000, 2000},
	{"a", false, 30, 2000, 1000},
	{"b9", false, 7, 2000, 4000},
	{"z", true, 4096, 5000, 3000},
	{"a1", false, 0, 4000, 6000},
	{"\xc3\xa9", false, 7, 1000, 7000},
};

std::vector<std::string> Sorted(const SortSettings& settings)
{
	std::vector<SortFields> fields;
	for (const Entry& entry : kEntries)
		fields.push_back({entry.name, entry.isDirectory, entry.size, entry.modificationTimeNs,
			entry.changeTimeNs});
	std::stable_sort(fields.begin(), fields.end(),
		[&](const SortFields& a, const SortFields& b) { return SortsBefore(settings, a, b); });
	std::vector<std::string> names;
	for (const SortFields& field : fields)
		names.emplace_back(field.name);
	return names;
}

} // namespace

TEST(SortsBefore, OrdersByEachKeyTiesByNameBytes)
{
	using K = SortKey;
	const std::string e = "\xc3\xa9";
	struct Case {
		SortSettings settings;
		std::vector<std::string> expected;
	} cases[] = {
		{{K::kNone, false, false}, {"b10", "B", "a", "b9", "z", "a1", e}},
		// Nothing to turn round: the file system's order stays.
		{{K::kNone, true, false}, {"b10", "B", "a", "b9", "z", "a1", e}},
		{{K::kNone, false, true}, {"B", "z", "b10", "a", "b9", "a1", e}},
		{{K::kName, false, false}, {"B", "a", "a1", "b10", "b9", "z", e}},
		{{K::kName, true, false}, {e, "z", "b9", "b10", "a1", "a", "B"}},
		{{K::kName, false, true}, {"B", "z", "a", "a1", "b10", "b9", e}},
		{{K::kName, true, true}, {"z", "B", e, "b9", "b10", "a1", "a"}},
		{{K::kVersion, false, false}, {"B", "a", "a1", "b9", "b10", "z", e}},
		{{K::kVersion, true, false}, {e, "z", "b10", "b9", "a1", "a", "B"}},
		// The largest first; equal sizes by name.
		{{K::kSize, false, false}, {"B", "z", "a", "b10", "b9", e, "a1"}},
		{{K::kSize, true, false}, {"a1", e, "b9", "b10", "a", "z", "B"}},
		{{K::kSize, false, true}, {"B", "z", "a", "b10", "b9", e, "a1"}},
		// The oldest first.
		{{K::kModificationTime, false, false}, {"B", e, "a", "b9", "b10", "a1", "z"}},
		{{K::kModificationTime, true, false}, {"z", "a1", "b10", "b9", "a", e, "B"}},
		{{K::kModificationTime, false, true}, {"B", "z", e, "a", "b9", "b10", "a1"}},
		{{K::kChangeTime, false, false}, {"a", "B", "z", "b9", "b10", "a1", e}},
		{{K::kChangeTime, true, true}, {"z", "B", e, "a1", "b10", "b9", "a"}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message()
			<< "key " << static_cast<int>(c.settings.key) << (c.settings.reverse ? " reversed" : "")
			<< (c.settings.dirsFirst ? " folders first" : ""));
		EXPECT_EQ(Sorted(c.settings), c.expected);
	}
}

// std::stable_sort needs a strict weak order: never a before itself, and
// never both a before b and b before a.
TEST(SortsBefore, IsAStrictOrder)
{
	for (SortKey key : {SortKey::kNone, SortKey::kName, SortKey::kVersion, SortKey::kSize,
			 SortKey::kModificationTime, SortKey::kChangeTime}) {
		for (int flags = 0; flags < 4; flags++) {
			SortSettings settings {key, (flags & 1) != 0, (flags & 2) != 0};
			for (const Entry& x : kEntries) {
				SortFields a {x.name, x.isDirectory, x.size, x.modificationTimeNs, x.changeTimeNs};
				EXPECT_FALSE(SortsBefore(settings, a, a)) << x.name;
				for (const Entry& y : kEntries) {
					SortFields b {y.name, y.isDirectory, y.size, y.modificationTimeNs,
						y.changeTimeNs};
					EXPECT_FALSE(SortsBefore(settings, a, b) && SortsBefore(settings, b, a))
						<< x.name << " " << y.name;
				}
			}
		}
	}
}
