// The forms other tools read back, through the job as the fronts run it:
// JSON Lines read by a JSON reader of the tests' own and checked against
// what the file system says (a model walked with plain POSIX calls), ncdu's
// form loaded by gdu and ncdu, and every form written along with the walk as
// after it. The walk's order and scope are ListScopeTest's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <zlib.h>

#include "ChildProcess.h"
#include "FixtureTree.h"
#include "JsonReader.h"
#include "ListingCalls.h"
#include "WalkedTree.h"

using namespace fixture;

namespace {

const char* TypeOf(const struct stat& info)
{
	switch (info.st_mode & S_IFMT) {
		case S_IFREG:
			return "file";
		case S_IFDIR:
			return "dir";
		case S_IFLNK:
			return "link";
		case S_IFIFO:
			return "fifo";
		case S_IFSOCK:
			return "socket";
		case S_IFCHR:
			return "char";
		case S_IFBLK:
			return "block";
	}
	return "unknown";
}

int64_t Nanoseconds(const timespec& time)
{
	return static_cast<int64_t>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

// Builds the tree of hostile names, links and special files.
void BuildHostileTree(const std::string& root)
{
	const std::vector<std::string> names = {"line\nfeed", "invalid \xFF\xFE bytes", "tab\there",
		"quote \" and \\ backslash", "control \x01\x1F\x7F", "caf\xC3\xA9 \xE6\x97\xA5",
		"overlong \xC0\xAF", "surrogate \xED\xA0\x80", "beyond \xF4\x90\x80\x80",
		"emoji \xF0\x9F\x98\x80", std::string(255, 'n')};
	MakeDir(root + "/names");
	for (const std::string& name : names)
		WriteFile(root + "/names/" + name, name);
	std::string wide;
	for (int i = 0; i < 85; i++)
		wide += "\xE2\x82\xAC";
	WriteFile(root + "/names/" + wide, "euro");
	MakeDir(root + "/links");
	MakeLink("../names/line\nfeed", root + "/links/to-a-feed");
	MakeLink("nowhere \xFF", root + "/links/dangling");
	MakeLink("..", root + "/links/up");
	WriteFile(root + "/links/original", "two links");
	ASSERT_EQ(link((root + "/links/original").c_str(), (root + "/links/second").c_str()), 0);
	ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);
	MakeSparseFile(root + "/sparse", 5000000000LL);
	MakeDir(root + "/locked");
	WriteFile(root + "/locked/hidden", "h");
	MakeDir(root + "/searchless");
	WriteFile(root + "/searchless/name", "n");
	// A folder whose name is not UTF-8, and what lies in it.
	MakeDir(root + "/folder \xFF\xC3");
	WriteFile(root + "/folder \xFF\xC3/inside \xC3\xA9", "in");
	MakeDir(root + "/deep");
	MakeDir(root + "/deep/er");
	WriteFile(root + "/deep/er/est", "x");
}

} // namespace

// Every name and field of a hostile tree survives the trip: each line read
// on its own (no line split), each record against lstat, readlink and the
// directory's order, the unreadable folder and the folder that may not be
// searched said so, and the summary's counts.
TEST(JsonLinesForm, RoundTripsEveryNameAndField)
{
	TempDir root;
	BuildHostileTree(root.Path());
	chmod((root / "locked").c_str(), 0);
	chmod((root / "searchless").c_str(), 0444);
	std::string path = root.Path();
	ChildSetup setup;
	setup.asNobody = true;
	ChildResult child = RunInChild(setup, [&] { return Listing(path, JsonOptions()); });
	std::vector<WalkedEntry> model = WalkModel(root.Path());
	chmod((root / "locked").c_str(), 0755);
	chmod((root / "searchless").c_str(), 0755);
	if (!child.skipReason.empty())
		GTEST_SKIP() << child.skipReason;
	ASSERT_TRUE(child.ran) << child.failure;

	JsonLines lines = ReadLines(child.output);
	ASSERT_EQ(lines.problem, "");
	ASSERT_GE(lines.records.size(), 2u);
	const JsonValue& header = lines.records.front();
	EXPECT_EQ(header.String("record"), "header");
	EXPECT_EQ(header.Name("resolved"), root.Path());
	EXPECT_EQ(header.String("tool"), "foldtally-list");
	const JsonValue& summary = lines.records.back();
	EXPECT_EQ(summary.String("record"), "summary");

	// The model as nobody sees it: nothing below the locked folder.
	std::vector<WalkedEntry> expected;
	for (const WalkedEntry& entry : model) {
		if (entry.path.rfind("locked/", 0) != 0)
			expected.push_back(entry);
	}
	std::vector<const JsonValue*> entries = lines.Entries();
	ASSERT_EQ(entries.size(), expected.size());
	int64_t folders = 0, files = 0, links = 0, others = 0;
	for (size_t i = 0; i < expected.size(); i++) {
		const WalkedEntry& want = expected[i];
		const JsonValue& got = *entries[i];
		SCOPED_TRACE(want.path);
		ASSERT_EQ(got.Name("path"), want.path);
		EXPECT_EQ(got.String("type"), TypeOf(want.info));
		std::string type = TypeOf(want.info);
		folders += type == "dir";
		files += type == "file";
		links += type == "link";
		others += type != "dir" && type != "file" && type != "link";
		if (want.path.rfind("searchless/", 0) == 0) {
			// Named by the folder, but not to be looked at.
			EXPECT_EQ(got.Number("errno"), EACCES);
			EXPECT_EQ(got.String("error"), "Permission denied");
			EXPECT_EQ(got.members.size(), 5u);
			continue;
		}
		EXPECT_EQ(got.Number("size"), want.info.st_size);
		EXPECT_EQ(got.Number("disk"), static_cast<int64_t>(want.info.st_blocks) * 512);
		EXPECT_EQ(got.Number("mtime_ns"), Nanoseconds(want.info.st_mtim));
		EXPECT_EQ(got.Number("ctime_ns"), Nanoseconds(want.info.st_ctim));
		EXPECT_EQ(got.Number("mode"), want.info.st_mode);
		EXPECT_EQ(got.Number("uid"), want.info.st_uid);
		EXPECT_EQ(got.Number("gid"), want.info.st_gid);
		EXPECT_EQ(got.Number("nlink"), static_cast<int64_t>(want.info.st_nlink));
		EXPECT_EQ(static_cast<uint64_t>(got.Number("dev")), want.info.st_dev);
		EXPECT_EQ(static_cast<uint64_t>(got.Number("ino")), want.info.st_ino);
		struct statx birth {};
		bool hasBirth =
			statx(AT_FDCWD, (root / want.path).c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &birth)
				== 0
			&& (birth.stx_mask & STATX_BTIME) != 0;
		if (hasBirth) {
			EXPECT_EQ(got.Number("btime_ns"),
				birth.stx_btime.tv_sec * 1000000000LL + birth.stx_btime.tv_nsec);
		}
		if (S_ISLNK(want.info.st_mode))
			EXPECT_EQ(got.Name("target"), want.target);
		else
			EXPECT_FALSE(got.Has("target"));
		if (want.path == "locked") {
			EXPECT_EQ(got.Number("errno"), EACCES);
			EXPECT_EQ(got.String("error"), "Permission denied");
		} else {
			EXPECT_FALSE(got.Has("error"));
		}
	}
	EXPECT_EQ(summary.Number("folders"), folders);
	EXPECT_EQ(summary.Number("files"), files);
	EXPECT_EQ(summary.Number("links"), links);
	EXPECT_EQ(summary.Number("others"), others);
	EXPECT_EQ(summary.Number("skipped"), 2); // locked and searchless
	EXPECT_EQ(summary.Number("status"), 1);
}

// Names whose escaped form is six times their length (control bytes): the
// records of a piece then take far more room than the piece was given for
// them, and every record still comes out whole and in the folder's order,
// made on one thread or on several, in both JSON forms.
TEST(JsonLinesForm, NamesEscapedFarBeyondTheirLengthStayWhole)
{
	TempDir root;
	for (int i = 0; i < 3000; i++)
		WriteFile(root / (std::string(240, '\x01') + std::to_string(i)));
	std::vector<std::string> order = ReadDirOrder(root.Path());
	for (int32 threads : {1, 3}) {
		SCOPED_TRACE(threads);
		ListingMonitor monitor(threads);
		JsonLines lines =
			ReadLines(BuildListing(BEntry(root.Path().c_str()), JsonOptions(), &monitor));
		ASSERT_EQ(lines.problem, "");
		EXPECT_EQ(PathsOf(lines), order);

		ListingOptions ncdu = JsonOptions();
		ncdu.format = ListingFormat::kNcdu;
		std::string error;
		std::optional<JsonValue> value =
			ReadJson(BuildListing(BEntry(root.Path().c_str()), ncdu, &monitor), &error);
		ASSERT_TRUE(value.has_value()) << error;
		const JsonValue& top = value->items.at(3);
		ASSERT_EQ(top.items.size(), 1 + order.size());
		for (size_t i = 0; i < order.size(); i++)
			EXPECT_EQ(top.items[i + 1].String("name"), order[i]);
	}
}

namespace {

// A text after its first line.
std::string TextAfterFirstLine(const std::string& text)
{
	return text.substr(std::min(text.find('\n'), text.size()));
}

// A page with the time its listing started left out.
std::string WithoutStart(const std::string& page)
{
	return std::regex_replace(page, std::regex("\"start_ns\":-?[0-9]+"), "");
}

// What a page says, read as docs/html.md describes it, whatever pieces its
// data is cut into: the page without its pieces and the time its listing
// started, then each entry's fields, one entry a line, then the folders'
// totals in the order they came.
std::string PageRead(const std::string& page)
{
	static const std::string open = "<script type=\"application/octet-stream\" class=\"ft-piece\">";
	std::string rest;
	std::string entries;
	std::string totals;
	size_t at = 0;
	for (;;) {
		size_t start = page.find(open, at);
		rest += page.substr(at, start == std::string::npos ? std::string::npos : start - at);
		if (start == std::string::npos)
			break;
		size_t end = page.find("</script>\n", start);
		std::optional<std::string> packed =
			DecodeBase64(page.substr(start + open.size(), end - start - open.size()));
		at = end + 10;
		if (!packed) {
			ADD_FAILURE() << "a piece not in base64";
			return {};
		}
		std::string bytes;
		z_stream z {};
		inflateInit2(&z, -15);
		z.next_in = reinterpret_cast<Bytef*>(packed->data());
		z.avail_in = static_cast<uInt>(packed->size());
		int result = Z_OK;
		while (result == Z_OK) {
			char out[65536];
			z.next_out = reinterpret_cast<Bytef*>(out);
			z.avail_out = sizeof out;
			result = inflate(&z, Z_NO_FLUSH);
			bytes.append(out, sizeof out - z.avail_out);
		}
		inflateEnd(&z);
		if (result != Z_STREAM_END) {
			ADD_FAILURE() << "a piece not in raw deflate";
			return {};
		}
		size_t head = 0;
		auto varint = [](const std::string& from, size_t& place) {
			uint64 value = 0;
			for (int shift = 0; place < from.size(); shift += 7) {
				uint8 b = static_cast<uint8>(from[place++]);
				value |= static_cast<uint64>(b & 0x7f) << shift;
				if (b < 0x80)
					break;
			}
			return value;
		};
		uint64 count = varint(bytes, head);
		uint64 columnCount = varint(bytes, head);
		std::vector<std::string> columns;
		std::vector<uint64> lengths;
		for (uint64 c = 0; c < columnCount; c++)
			lengths.push_back(varint(bytes, head));
		for (uint64 length : lengths) {
			columns.push_back(bytes.substr(head, length));
			head += length;
		}
		columns.resize(std::max<size_t>(columns.size(), 11));
		std::vector<size_t> places(columns.size(), 0);
		auto number = [&](int c) { return std::to_string(varint(columns[c], places[c])); };
		auto text = [&](int c) {
			size_t nul = columns[c].find('\0', places[c]);
			std::string value = columns[c].substr(places[c], nul - places[c]);
			places[c] = nul + 1;
			return value;
		};
		int64 modified = 0;
		for (uint64 i = 0; i < count; i++) {
			uint8 flags = static_cast<uint8>(columns[1][i]);
			entries += number(0) + " " + std::to_string(flags) + " " + text(2);
			if (!(flags & 0x08)) {
				entries += " " + number(3) + " " + number(4);
				uint64 delta = varint(columns[5], places[5]);
				modified += static_cast<int64>(delta >> 1) ^ -static_cast<int64>(delta & 1);
				entries += " " + std::to_string(modified) + " " + number(6);
				if (flags & 0x40)
					entries += " " + number(7) + ":" + number(7);
			}
			if (flags & 0x20)
				entries += " -> " + text(8);
			if (flags & 0x10)
				entries += " ! " + text(10);
			entries += "\n";
		}
		while (places[9] < columns[9].size())
			totals += number(9) + " ";
	}
	return WithoutStart(rest) + entries + totals;
}

// A monitor that lets the walk hold `ahead` bytes of records ahead of a form
// written along with it; 0: the form is written after the walk.
class AheadMonitor : public UnwatchedMonitor {
public:
	AheadMonitor(int32 threads, int64 ahead) :
		UnwatchedMonitor(threads),
		fAhead(ahead)
	{
	}
	int64 RecordsAhead() const override { return fAhead; }

private:
	int64 fAhead;
};

} // namespace

// Written along with the walk, alone or on threads, with the room the
// listing gives the records ahead of the writer or with none (the threads
// then read only the folder the writer waits for, and a large folder's
// ranges), the forms (the text, JSON Lines, ncdu and CSV) are byte for byte
// what they are when written after the walk, with the same counts: folders
// nested deep, a large folder, a cache folder, excluded entries, links and
// empty folders, in every order and scope. The text with data columns goes along with the walk into a file
// put aside, and is copied out with them at their column (which lies after
// the longest line of the whole listing). The text goes along with the walk
// only without cache folders left out (whether an entry draws its folder's
// corner depends on whether the folders after it hold a tag, known only once
// they are read): then it is written after the walk either way, and not
// compared here.
TEST(ListingForm, WrittenAlongTheWalkAsAfterIt)
{
	TempDir root;
	BuildTree(root.Path(),
		"a = 12345\nsub/\n  b = 1234567\n  deeper/\n    c\n    d/\n      e\n  empty/\n"
		"link -> sub\nx.h\ncache/\n  f\nlast/\n  g/\n    h\n");
	WriteFile(root / "cache/CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55");
	MakeDir(root / "large");
	for (int i = 0; i < 2500; i++)
		WriteFile(root / ("large/" + std::to_string(i)));
	MakeDir(root / "large/inside");
	WriteFile(root / "large/inside/i");
	// Long lines: the text with data columns put aside comes back in
	// several parts, made by threads side by side.
	MakeDir(root / "wide");
	for (int i = 0; i < 3000; i++)
		WriteFile(root / ("wide/" + std::to_string(i) + std::string(120, 'w')));
	// Enough folders that threads read several side by side.
	for (int i = 0; i < 40; i++) {
		std::string folder = "many/" + std::to_string(i);
		if (i == 0)
			MakeDir(root / "many");
		MakeDir(root / folder);
		MakeDir(root / (folder + "/in"));
		WriteFile(root / (folder + "/f"), std::string(static_cast<size_t>(i), 'x'));
		WriteFile(root / (folder + "/in/g"));
	}
	// Long names, for a page of several pieces, and a folder among them.
	MakeDir(root / "long");
	for (int i = 0; i < 1500; i++)
		WriteFile(root / ("long/" + std::to_string(i) + std::string(180, 'n')));
	MakeDir(root / "long/sub");
	WriteFile(root / "long/sub/s");
	// A file of several links in folders apart, and twice in one: counted
	// once in each folder's total, which the page works out as it goes.
	ASSERT_EQ(link((root / "sub/b").c_str(), (root / "many/3/in/b-again").c_str()), 0);
	ASSERT_EQ(link((root / "sub/b").c_str(), (root / "many/3/in/b-thrice").c_str()), 0);
	ASSERT_EQ(link((root / "sub/b").c_str(), (root / "last/g/b-too").c_str()), 0);

	struct Case {
		const char* what;
		void (*set)(ListingOptions&);
	} cases[] = {
		{"as read", [](ListingOptions&) {}},
		{"by name", [](ListingOptions& o) { o.sort = SortKey::kName; }},
		{"by size, reversed, folders first",
			[](ListingOptions& o) {
				o.sort = SortKey::kSize;
				o.reverse = true;
				o.dirsFirst = true;
			}},
		{"excludes, caches, depth",
			[](ListingOptions& o) {
				o.excludes = {"*.h", "sub/deeper/d"};
				o.excludeCaches = true;
				o.maxDepth = 3;
			}},
		{"excludes, depth",
			[](ListingOptions& o) {
				o.excludes = {"*.h", "sub/deeper/d", "last"};
				o.maxDepth = 3;
			}},
		{"no links", [](ListingOptions& o) { o.symlinks = false; }},
		{"all columns, by size",
			[](ListingOptions& o) {
				o.size = true;
				o.createtime = true;
				o.modifiedtime = true;
				o.sort = SortKey::kSize;
			}},
	};
	for (ListingFormat format : {ListingFormat::kText, ListingFormat::kJsonLines,
			 ListingFormat::kNcdu, ListingFormat::kCsv, ListingFormat::kHtml}) {
		for (const Case& c : cases) {
			const char* name = format == ListingFormat::kText ? ", text"
				: format == ListingFormat::kNcdu              ? ", ncdu"
				: format == ListingFormat::kCsv               ? ", csv"
				: format == ListingFormat::kHtml              ? ", html"
															  : ", jsonl";
			SCOPED_TRACE(std::string(c.what) + name);
			ListingOptions options = JsonOptions();
			options.format = format;
			c.set(options);
			if (format == ListingFormat::kText && options.excludeCaches)
				continue;
			AheadMonitor after(3, 0);
			std::string expected = BuildListing(BEntry(root.Path().c_str()), options, &after);
			ASSERT_FALSE(expected.empty());
			std::string firstPage;
			for (int32 threads : {1, 2, 4}) {
				for (int64 ahead : {ListingMonitor().RecordsAhead(), int64(1)}) {
					SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(ahead)
						+ " bytes ahead");
					AheadMonitor along(threads, ahead);
					std::string written =
						BuildListing(BEntry(root.Path().c_str()), options, &along);
					// The first line of a JSON form holds the time the job
					// started, as the page's header does.
					if (format == ListingFormat::kText) {
						EXPECT_EQ(written, expected);
					} else if (format == ListingFormat::kHtml) {
						EXPECT_EQ(PageRead(written), PageRead(expected));
						// Its pieces cut alike whatever the threads' timing.
						if (firstPage.empty())
							firstPage = WithoutStart(written);
						EXPECT_EQ(WithoutStart(written), firstPage);
					} else {
						EXPECT_EQ(TextAfterFirstLine(written), TextAfterFirstLine(expected));
					}
					EXPECT_EQ(along.Counts().folders, after.Counts().folders);
					EXPECT_EQ(along.Counts().files, after.Counts().files);
					EXPECT_EQ(along.Counts().links, after.Counts().links);
				}
			}
		}
	}
}

// Names that are not UTF-8 keep their exact bytes in "_b64" beside a
// readable form; UTF-8 names have no "_b64".
TEST(JsonLinesForm, NamesThatAreNotUtf8CarryTheirBytes)
{
	TempDir root;
	BuildHostileTree(root.Path());
	JsonLines lines = ReadLines(Listing(root.Path(), JsonOptions()));
	ASSERT_EQ(lines.problem, "");
	std::map<std::string, bool> hasBytes;
	for (const JsonValue* entry : lines.Entries())
		hasBytes[entry->Name("path")] = entry->Has("path_b64");
	EXPECT_TRUE(hasBytes.at("names/invalid \xFF\xFE bytes"));
	EXPECT_TRUE(hasBytes.at("names/overlong \xC0\xAF"));
	EXPECT_TRUE(hasBytes.at("names/surrogate \xED\xA0\x80"));
	EXPECT_TRUE(hasBytes.at("names/beyond \xF4\x90\x80\x80"));
	EXPECT_FALSE(hasBytes.at("names/caf\xC3\xA9 \xE6\x97\xA5"));
	EXPECT_FALSE(hasBytes.at("names/emoji \xF0\x9F\x98\x80"));
	EXPECT_FALSE(hasBytes.at("names/line\nfeed"));
	EXPECT_TRUE(hasBytes.at("folder \xFF\xC3/inside \xC3\xA9"));
	for (const JsonValue* entry : lines.Entries()) {
		if (entry->Name("path") == "names/invalid \xFF\xFE bytes") {
			EXPECT_EQ(entry->String("path"), "names/invalid \xEF\xBF\xBD\xEF\xBF\xBD bytes");
		}
	}
}

namespace {

// ncdu's form of the folder, written by the job.
std::string NcduOf(const std::string& path, const ListingOptions& base = Options(true, false))
{
	ListingOptions options = base;
	options.format = ListingFormat::kNcdu;
	return Listing(path, options);
}

// A file's text after its first line (ncdu's metadata: program, time).
std::string AfterFirstLine(const std::string& text)
{
	size_t lineFeed = text.find('\n');
	return lineFeed == std::string::npos ? text : text.substr(lineFeed + 1);
}

void BuildNcduTree(const std::string& root)
{
	BuildTree(root,
		"a = 12345\nsub/\n  b = 1234567\n  deeper/\n    c\n  empty/\nlink -> sub\n"
		"name with \"quote\" and \\\n");
	MakeSparseFile(root + "/big", 3000000000LL);
	ASSERT_EQ(link((root + "/a").c_str(), (root + "/sub/a-again").c_str()), 0);
	ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);
	WriteFile(root + "/sub/line\nfeed", "x");
}

} // namespace

// gdu loads our form and shows what its own scan of the folder shows. gdu
// marks what it loads from any file in ncdu's form in its own way (files
// with several links, fifos, empty folders, and it counts each link of a
// file): on a tree with those, it shows for our form what it shows for
// ncdu's own export.
TEST(NcduForm, GduLoadsItAsItsOwnScan)
{
	if (FindProgram("gdu").empty())
		GTEST_SKIP() << "gdu is not installed";
	TempDir plain;
	BuildTree(plain.Path(),
		"a = 12345\nsub/\n  b = 1234567\n  deeper/\n    c = 1\nlink -> sub\n"
		"name with \"quote\" and \\ = q\n");
	MakeSparseFile(plain / "big", 3000000000LL);
	WriteFile(plain / "sub/line\nfeed", "x");
	TempDir out;
	for (const std::string& folder : {plain.Path(), plain / "sub"}) {
		SCOPED_TRACE(folder);
		WriteFile(out / "ours.json", NcduOf(folder));
		ProcessResult loaded = RunProcess({"gdu", "-n", "-f", out / "ours.json"});
		ProcessResult scanned = RunProcess({"gdu", "-n", folder});
		ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
		ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
		EXPECT_EQ(loaded.out, scanned.out);
		EXPECT_FALSE(loaded.out.empty());
	}

	if (FindProgram("ncdu").empty())
		GTEST_SKIP() << "ncdu is not installed";
	TempDir full;
	BuildNcduTree(full.Path());
	for (const std::string& folder : {full.Path(), full / "sub"}) {
		SCOPED_TRACE(folder);
		WriteFile(out / "ours.json", NcduOf(folder));
		ProcessResult own = RunProcess({"ncdu", "-0", "-x", "-e", "-o", out / "own.json", folder});
		ASSERT_EQ(own.exitCode, 0) << own.err;
		ProcessResult loaded = RunProcess({"gdu", "-n", "-f", out / "ours.json"});
		ProcessResult loadedOwn = RunProcess({"gdu", "-n", "-f", out / "own.json"});
		ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
		EXPECT_EQ(loaded.out, loadedOwn.out);
	}
}

// ncdu loads our form and writes it out again as it writes its own export
// of the same folder, loaded and written out the same way: the same
// entries, fields and nesting.
TEST(NcduForm, NcduLoadsItAsItsOwnExport)
{
	if (FindProgram("ncdu").empty())
		GTEST_SKIP() << "ncdu is not installed";
	TempDir root;
	BuildNcduTree(root.Path());
	BuildTree(root.Path(), "x.o\nskip/\n  y\n");
	TempDir out;
	struct Case {
		const char* name;
		std::vector<std::string> ncduOptions;
		std::function<void(ListingOptions&)> set;
	} cases[] = {
		{"everything", {}, [](ListingOptions&) {}},
		{"excludes", {"--exclude", "*.o", "--exclude", "skip"},
			[](ListingOptions& o) {
				o.excludes = {"*.o", "skip"};
			}},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		// Links are in it without --symlinks, as in ncdu's own.
		ListingOptions options = Options(true, false);
		test.set(options);
		WriteFile(out / "ours.json", NcduOf(root.Path(), options));
		std::vector<std::string> own = {"ncdu", "-0", "-x", "-e"};
		own.insert(own.end(), test.ncduOptions.begin(), test.ncduOptions.end());
		own.insert(own.end(), {"-o", out / "own.json", root.Path()});
		ProcessResult scan = RunProcess(own);
		ASSERT_EQ(scan.exitCode, 0) << scan.err;
		for (const char* name : {"ours", "own"}) {
			ProcessResult again =
				RunProcess({"ncdu", "-0", "-e", "-f", out / (std::string(name) + ".json"), "-o",
					out / (std::string(name) + "-again.json")});
			ASSERT_EQ(again.exitCode, 0) << name << ": " << again.err;
		}
		std::string ours = AfterFirstLine(ReadFile(out / "ours-again.json"));
		EXPECT_FALSE(ours.empty());
		EXPECT_EQ(ours, AfterFirstLine(ReadFile(out / "own-again.json")));
	}
}

// The form is JSON as the reader of the test reads it, whatever the names.
TEST(NcduForm, IsOneJsonValueNestedAsFolders)
{
	TempDir root;
	BuildNcduTree(root.Path());
	std::string error;
	std::optional<JsonValue> value = ReadJson(NcduOf(root.Path()), &error);
	ASSERT_TRUE(value.has_value()) << error;
	ASSERT_EQ(value->items.size(), 4u);
	EXPECT_EQ(value->items[0].number, 1);
	EXPECT_EQ(value->items[1].number, 2);
	const JsonValue& top = value->items[3];
	ASSERT_EQ(top.kind, JsonValue::Kind::kArray);
	EXPECT_EQ(top.items[0].String("name"), root.Path());
	// One item for the folder itself, then one for each entry.
	EXPECT_EQ(top.items.size(), 1 + ReadDirOrder(root.Path()).size());
	for (const JsonValue& item : top.items) {
		const JsonValue& info = item.kind == JsonValue::Kind::kArray ? item.items[0] : item;
		if (info.String("name") == "sub") {
			EXPECT_EQ(item.kind, JsonValue::Kind::kArray);
			EXPECT_EQ(item.items.size(), 1 + ReadDirOrder(root / "sub").size());
		}
		if (info.String("name") == "fifo") {
			EXPECT_TRUE(info.Has("notreg"));
		}
	}
}
