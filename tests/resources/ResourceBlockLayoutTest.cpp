// The resources block that the build puts on an ELF file, read back here
// with a parser of the test's own, field by field, so that a slip shared by
// the writer and the platform's reader still shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <elf.h>

#include <AppFileInfo.h>

#include "ResourceTestFiles.h"

using namespace ResourceTestFiles;

namespace {

// Unused words of the block repeat these three values. Which one is due depends on the word's
// number from the start of the block, not of the section: word 19 must be 0x000003e9, because 19 %
// 3 is 1.
constexpr uint32 kFill[3] = {0xffffffff, 0x000003e9, 0x00000000};

uint32 Little32(const uint8* p)
{
	// Reads byte by byte, so p needs no alignment and the host's byte order does not matter: 00 10
	// 4f 44 gives 0x444f1000. The top byte is cast before shifting because a promoted int would
	// run into its sign bit.
	return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32>(p[3]) << 24;
}

uint32 TypeCode(const char* code)
{
	// The first character goes into the highest byte, so "ICON" gives 0x49434f4e. The casts to
	// uint8 keep a negative char from spreading its sign over the other bytes. The code must have
	// at least four characters.
	return static_cast<uint32>(static_cast<uint8>(code[0])) << 24
		| static_cast<uint8>(code[1]) << 16 | static_cast<uint8>(code[2]) << 8
		| static_cast<uint8>(code[3]);
}

// Big-endian words added without carry; a short tail as the low bytes.
uint32 BigEndianSum(const uint8* data, size_t size)
{
	// The sum wraps at 32 bits. For the six bytes 01 02 03 04 05 06 it is 0x01020304 plus the tail
	// 0x0506, which is 0x0102080a; a size divisible by four leaves a tail of 0.
	uint32 sum = 0;
	size_t i = 0;
	for (; i + 4 <= size; i += 4)
		sum +=
			static_cast<uint32>(data[i]) << 24 | data[i + 1] << 16 | data[i + 2] << 8 | data[i + 3];
	uint32 tail = 0;
	for (; i < size; i++)
		tail = tail << 8 | data[i];
	return sum + tail;
}

// The end of a 64-bit ELF image and its alignment, from its tables.
struct ImageEnd {
	uint64 end = 0;
	// The smallest alignment used for the block; FindImageEnd raises it to the largest one a
	// segment asks for.
	uint64 alignment = 32;
};

// Takes the furthest end among the ELF header, both header tables, the segments and the sections.
// The file must be a complete 64-bit image, since the offsets are followed without checking them
// against its size.
ImageEnd FindImageEnd(const std::vector<uint8>& file)
{
	Elf64_Ehdr header;
	// Headers are copied out rather than cast in place, because their place in the byte vector
	// need not suit the struct's alignment.
	memcpy(&header, file.data(), sizeof(header));
	ImageEnd result;
	result.end =
		std::max<uint64>(header.e_ehsize, header.e_phoff + header.e_phnum * header.e_phentsize);
	// The section header table counts as well: it can lie behind everything else, and the block
	// must not start inside it.
	result.end = std::max<uint64>(result.end, header.e_shoff + header.e_shnum * header.e_shentsize);
	for (int i = 0; i < header.e_phnum; i++) {
		Elf64_Phdr segment;
		memcpy(&segment, file.data() + header.e_phoff + i * header.e_phentsize, sizeof(segment));
		// Uses the size in the file, not in memory: the zero-filled rest of a segment takes no
		// room in the file.
		result.end = std::max<uint64>(result.end, segment.p_offset + segment.p_filesz);
		result.alignment = std::max<uint64>(result.alignment, segment.p_align);
	}
	for (int i = 0; i < header.e_shnum; i++) {
		Elf64_Shdr section;
		memcpy(&section, file.data() + header.e_shoff + i * header.e_shentsize, sizeof(section));
		// A SHT_NOBITS section such as .bss states a size but has no bytes in the file, so
		// counting it could put the end too far back.
		if (section.sh_type != SHT_NOBITS)
			result.end = std::max<uint64>(result.end, section.sh_offset + section.sh_size);
	}
	return result;
}

struct ExpectedResource {
	const char* type;
	int32 id;
	const char* name;
	// Bytes in the block. Strings count their closing NUL: the signature has 41 characters and
	// takes 42. Icons take one byte per pixel, 16 * 16 and 32 * 32.
	size_t size;
};

// In the order of the definitions, which is the order of the data.
const ExpectedResource kExpected[] = {
	{"MSGG", 1, "BEOS:FILE_TYPES", 17},
	{"MICN", 101, "BEOS:M:STD_ICON", 256},
	{"ICON", 101, "BEOS:L:STD_ICON", 1024},
	{"MIMS", 1, "BEOS:APP_SIG", 42},
	{"MIMS", 2, "BEOS:TYPE", 35},
	{"APPV", 1, "BEOS:APP_VERSION", 680},
	{"APPF", 1, "BEOS:APP_FLAGS", 4},
};
constexpr size_t kExpectedCount = std::size(kExpected);

class ResourceBlockLayout : public testing::TestWithParam<const char*> {
protected:
	// Finds the block without the platform's reader, from the ELF tables alone. A failed assertion
	// here keeps the test body from running, so the tests can rely on the sizes checked below.
	void SetUp() override
	{
		fFile = ReadBytes(GetParam());
		// Must come before FindImageEnd, which copies a whole ELF header from the start of the
		// file.
		ASSERT_GT(fFile.size(), sizeof(Elf64_Ehdr));
		ASSERT_EQ(fFile[EI_CLASS], ELFCLASS64);
		fImage = FindImageEnd(fFile);
		// Rounds up to the next multiple of the alignment: an end of 16000 with 4096 gives 20095 /
		// 4096 = 4, so 16384. An end already on a multiple stays where it is.
		fOffset = (fImage.end + fImage.alignment - 1) / fImage.alignment * fImage.alignment;
		ASSERT_LT(fOffset, fFile.size());
		fBlock.assign(fFile.begin() + fOffset, fFile.end());
		// The header, the smallest index section and the unknown section, 68 + 1536 + 360 = 1964
		// bytes, so that the fixed fields can be read without running past the block.
		ASSERT_GE(fBlock.size(), 0x44u + 0x600u + 0x168u);
	}

	// Counts in 32-bit words from the start of the block and does not check the range.
	uint32 Word(size_t index) const { return Little32(fBlock.data() + index * 4); }
	uint32 At(size_t offset) const { return Little32(fBlock.data() + offset); }
	// Covers fromWord up to but not including toWord. The assertion ends only this helper at the
	// first wrong word; the calling test goes on.
	void ExpectFill(size_t fromWord, size_t toWord, const char* where) const
	{
		for (size_t i = fromWord; i < toWord; i++)
			ASSERT_EQ(Word(i), kFill[i % 3]) << where << ", word " << i;
	}
	uint32 AdminSize() const { return Word(3); }
	// The header is 0x44 bytes, or 17 words, so fields of the index section are written as 17 plus
	// their word number within it.
	uint32 IndexSize() const { return Word(17 + 1); }
	uint32 InfoOffset() const { return Word(17 + 30); }
	uint32 InfoSize() const { return Word(17 + 31); }
	// Entries start after the 33 words of the index header and have three words each: offset, size
	// and a zero. The offset of entry 2 is word 17 + 33 + 6 = 56.
	uint32 EntryWord(size_t entry, size_t word) const { return Word(17 + 33 + entry * 3 + word); }

	std::vector<uint8> fFile;
	ImageEnd fImage;
	uint64 fOffset = 0;
	std::vector<uint8> fBlock;
};

TEST_P(ResourceBlockLayout, StartsAtTheAlignedEndOfTheImageAfterZeros)
{
	EXPECT_EQ(fImage.alignment, 4096u) << "an ordinary x86-64 image aligns its segments to pages";
	EXPECT_EQ(fOffset % fImage.alignment, 0u);
	// The gap between the image and the block is padding and must hold nothing else.
	EXPECT_TRUE(std::all_of(fFile.begin() + fImage.end, fFile.begin() + fOffset,
		[](uint8 byte) { return byte == 0; }));
	EXPECT_EQ(Word(0), 0x444f1000u);
}

TEST_P(ResourceBlockLayout, HeaderAndIndexSectionHoldTheirFields)
{
	EXPECT_EQ(Word(1), kExpectedCount);
	EXPECT_EQ(Word(2), 0x44u);
	for (size_t i = 4; i < 17; i++)
		EXPECT_EQ(Word(i), 0u) << "header padding word " << i;

	EXPECT_EQ(Word(17 + 0), 0x44u);
	// The index section grows in steps of 0x600 bytes. Its header (132 bytes) and seven entries
	// (84) need 216, so one step is enough for these resources.
	EXPECT_EQ(IndexSize() % 0x600, 0u);
	EXPECT_GE(IndexSize(), 0x600u);
	// The size of header and index section together, and so also the offset at which the unknown
	// section starts: 0x644 when the index section has one step.
	EXPECT_EQ(AdminSize(), 0x44u + IndexSize());
	EXPECT_EQ(Word(17 + 3), AdminSize()) << "the unknown section follows the index section";
	EXPECT_EQ(Word(17 + 4), 0x168u);
	ExpectFill(17 + 2, 17 + 3, "index header word 2");
	ExpectFill(17 + 5, 17 + 30, "index header words 5 to 29");
	ExpectFill(17 + 32, 17 + 33, "index header word 32");

	// Word 50 + 7 * 3 = 71, the first one after the entries; from there the fill runs to the end
	// of the section.
	const size_t entriesEnd = 17 + 33 + kExpectedCount * 3;
	ExpectFill(entriesEnd, AdminSize() / 4, "index padding");
	// All 90 words of the unknown section are fill, and the pattern runs on from the index padding
	// without starting again.
	ExpectFill(AdminSize() / 4, (AdminSize() + 0x168) / 4, "unknown section");
}

TEST_P(ResourceBlockLayout, DataFollowTheUnknownSectionInOrder)
{
	// Offsets count from the start of the block, not of the file. With the smallest index section
	// the data begin at 1604 + 360 = 1964.
	uint32 expectedOffset = AdminSize() + 0x168;
	for (size_t i = 0; i < kExpectedCount; i++) {
		SCOPED_TRACE(kExpected[i].name);
		EXPECT_EQ(EntryWord(i, 0), expectedOffset);
		EXPECT_EQ(EntryWord(i, 1), kExpected[i].size);
		EXPECT_EQ(EntryWord(i, 2), 0u);
		// Continues from what the entry itself says, so one wrong entry does not make all later
		// ones fail too. Data are packed without alignment: 17 bytes at 1964 put the next resource
		// at 1981.
		expectedOffset = EntryWord(i, 0) + EntryWord(i, 1);
	}
	EXPECT_EQ(InfoOffset(), expectedOffset) << "the info table follows the data";
	// Adding fOffset turns the block's offset into one in the file; nothing may follow the table.
	EXPECT_EQ(fOffset + InfoOffset() + InfoSize(), fFile.size()) << "and ends the file";
}

TEST_P(ResourceBlockLayout, InfoTableListsEveryResourceByTypeWithACheckSum)
{
	const uint8* table = fBlock.data() + InfoOffset();
	const size_t size = InfoSize();
	ASSERT_LE(InfoOffset() + size, fBlock.size());
	ASSERT_GE(size, 8u);

	// The types in the order they first appear, each listing its resources.
	size_t at = 0;
	size_t next = 0;
	// `next` is shared by both loops: the outer one opens a type block, the inner one moves on
	// through the resources of that type. This needs equal types to stand next to each other in
	// kExpected, as the two MIMS entries do.
	while (next < kExpectedCount) {
		const uint32 type = TypeCode(kExpected[next].type);
		ASSERT_EQ(Little32(table + at), type) << "type block at " << at;
		at += 4;
		for (; next < kExpectedCount && TypeCode(kExpected[next].type) == type; next++) {
			SCOPED_TRACE(kExpected[next].name);
			EXPECT_EQ(static_cast<int32>(Little32(table + at)), kExpected[next].id);
			EXPECT_EQ(Little32(table + at + 4), next) << "index of the entry";
			// The stored length is two bytes, low byte first, and counts the closing NUL:
			// "BEOS:TYPE" is stored as 10.
			const uint16 nameSize = table[at + 8] | table[at + 9] << 8;
			const std::string name = kExpected[next].name;
			ASSERT_EQ(nameSize, name.size() + 1);
			EXPECT_EQ(std::string(reinterpret_cast<const char*>(table + at + 10)), name);
			EXPECT_EQ(table[at + 10 + name.size()], 0);
			// Id, index and length take 10 bytes before the name, so the record for "BEOS:TYPE" is
			// 20 bytes long. Records are not padded.
			at += 10 + nameSize;
		}
		// Two words of all ones close each type's list.
		EXPECT_EQ(Little32(table + at), 0xffffffffu);
		EXPECT_EQ(Little32(table + at + 4), 0xffffffffu);
		at += 8;
	}
	ASSERT_EQ(at + 8, size) << "the check sum and a zero end the table";
	// The sum runs from the first type code to the last end mark and leaves itself out. For these
	// names that is 245 bytes, so the last byte is added by the short-tail rule.
	EXPECT_EQ(Little32(table + at), BigEndianSum(table, at));
	EXPECT_EQ(Little32(table + at + 4), 0u);
}

TEST_P(ResourceBlockLayout, ResourcesHoldTheDefinedContents)
{
	// `i` is the place in kExpected, which is also the entry's index, so a new definition in the
	// middle shifts the numbers used below.
	const auto data = [&](size_t i) { return fBlock.data() + EntryWord(i, 0); };
	const auto text = [&](size_t i) { return std::string(reinterpret_cast<const char*>(data(i))); };

	// The empty flattened message: magic, check sum, size, what, flags.
	const uint8* message = data(0);
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(message), 4), "1BOF");
	// Starts at byte 8, leaving out the magic and the sum itself. Of the nine bytes left only the
	// size, 11 00 00 00, is not zero, so the sum is 0x11000000.
	EXPECT_EQ(Little32(message + 4), BigEndianSum(message + 8, 17 - 8));
	EXPECT_EQ(Little32(message + 8), 17u);
	EXPECT_EQ(Little32(message + 12), 0u);
	EXPECT_EQ(message[16], 0);

	const BPrivate::IconArt mini = ReadArt("Foldtally-16.icon");
	const BPrivate::IconArt large = ReadArt("Foldtally-32.icon");
	EXPECT_TRUE(std::equal(mini.pixels.begin(), mini.pixels.end(), data(1)));
	EXPECT_TRUE(std::equal(large.pixels.begin(), large.pixels.end(), data(2)));

	EXPECT_EQ(text(3), "application/x-vnd.FoldtallyDevs-Foldtally");
	EXPECT_EQ(text(4), "application/x-vnd.Be-elfexecutable");

	// Two version records of 340 bytes, the application's and then the system's. Each has five
	// words (20 bytes), a short text of 64 at offset 20 and a long text of 256 at offset 84.
	const uint8* version = data(5);
	const uint32 appNumbers[5] = {1, 1, 0, 5, 0};
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(Little32(version + i * 4), appNumbers[i]) << "application version word " << i;
		EXPECT_EQ(Little32(version + 340 + i * 4), 0u) << "system version word " << i;
	}
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(version + 20)), "Foldtally");
	const std::string longInfo(reinterpret_cast<const char*>(version + 84));
	EXPECT_EQ(longInfo.rfind("Lists the files in a selected Directory\n", 0), 0u);
	EXPECT_EQ(std::count(longInfo.begin(), longInfo.end(), '\n'), 2) << "two credit lines follow";
	EXPECT_TRUE(std::all_of(version + 20 + strlen("Foldtally"), version + 84, [](uint8 byte) {
		return byte == 0;
	})) << "short info NUL-padded";
	// From the system record's texts to the end of the resource, 320 bytes in all.
	EXPECT_TRUE(std::all_of(version + 340 + 20, version + 680, [](uint8 byte) {
		return byte == 0;
	})) << "system version texts empty";

	EXPECT_EQ(Little32(data(6)), 0u) << "single launch";
}

TEST_P(ResourceBlockLayout, FileStaysAValidElf)
{
	if (std::string(FOLDTALLY_READELF).empty())
		GTEST_SKIP() << "readelf was not found when the tests were configured";
	// Reads every table of the file; readelf reports what it finds odd on standard error, so that
	// must stay empty as well as the exit code being 0.
	const fixture::ProcessResult all =
		RunCommand(std::string(FOLDTALLY_READELF) + " -a '" + GetParam() + "'");
	EXPECT_EQ(all.exitCode, 0);
	EXPECT_EQ(all.err, "");
	const fixture::ProcessResult header =
		RunCommand(std::string(FOLDTALLY_READELF) + " -h '" + GetParam() + "'");
	EXPECT_EQ(header.exitCode, 0);
	EXPECT_NE(header.out.find("ELF64"), std::string::npos);
	EXPECT_EQ(header.err, "");
}

INSTANTIATE_TEST_SUITE_P(BuiltFiles, ResourceBlockLayout,
	testing::Values(kProbeObject, kProbeProgram),
	[](const testing::TestParamInfo<const char*>& info) {
		// Index 0 is the first value above, so the names depend on the order of that list.
		return info.index == 0 ? std::string("SharedObject") : std::string("Program");
	});

TEST(ResourceBuildStep, ProgramStillRunsWithItsResources)
{
	// The block lies behind the segments, so loading does not map it; the exact output shows that
	// the program still starts and finishes.
	const fixture::ProcessResult run = RunCommand(std::string("'") + kProbeProgram + "'");
	EXPECT_EQ(run.exitCode, 0);
	EXPECT_EQ(run.out, "resource probe runs\n");
}

class ResourceTool : public testing::Test {
protected:
	fixture::ProcessResult Tool(const std::string& arguments)
	{
		// Only the program's own path is quoted here; callers quote the paths inside `arguments`.
		return RunCommand(std::string("'") + kRescomp + "' " + arguments);
	}
	std::string Definitions() const { return "'" + SourceFile("Foldtally.rdef").string() + "'"; }
	std::string Quoted(const std::filesystem::path& path) const
	{
		return "'" + path.string() + "'";
	}

	fixture::TempDir fFolder;
};

TEST_F(ResourceTool, AppendingAgainReplacesTheBlockInsteadOfStacking)
{
	const std::filesystem::path copy = fFolder / "probe";
	std::filesystem::copy_file(kProbeObject, copy);
	// The copy already carries the build's block, so even the first call has to replace one. The
	// result must match the built file byte for byte.
	ASSERT_EQ(Tool("--append " + Definitions() + " " + Quoted(copy)).exitCode, 0);
	ASSERT_EQ(Tool("--append " + Definitions() + " " + Quoted(copy)).exitCode, 0);
	EXPECT_EQ(ReadBytes(copy), ReadBytes(kProbeObject));
}

TEST_F(ResourceTool, AppendsToAFileWithoutResourcesAsTheBuildDoes)
{
	const std::filesystem::path copy = fFolder / "probe";
	std::filesystem::copy_file(kProbeBare, copy);
	ASSERT_EQ(Tool("--append " + Definitions() + " " + Quoted(copy)).exitCode, 0);
	// --check takes the file first and the definitions second, the other way round from --append.
	EXPECT_EQ(Tool("--check " + Quoted(copy) + " " + Definitions()).exitCode, 0);
	// The image is untouched, and the block is the one the build wrote.
	const std::vector<uint8> bare = ReadBytes(kProbeBare);
	const std::vector<uint8> made = ReadBytes(copy);
	const std::vector<uint8> built = ReadBytes(kProbeObject);
	ASSERT_GT(made.size(), bare.size());
	EXPECT_TRUE(std::equal(bare.begin(), bare.end(), made.begin()));
	const ImageEnd builtImage = FindImageEnd(built);
	// This is the block's length, not its offset. The comparison below counts it back from both
	// ends, so the two images need not be equally long.
	const uint64 builtBlock = built.size()
		- (builtImage.end + builtImage.alignment - 1) / builtImage.alignment * builtImage.alignment;
	ASSERT_GT(made.size(), builtBlock);
	EXPECT_TRUE(std::equal(made.end() - builtBlock, made.end(), built.end() - builtBlock));
}

TEST_F(ResourceTool, RefusesToOverwriteForeignTrailingData)
{
	const std::filesystem::path copy = fFolder / "probe";
	std::vector<uint8> bytes = ReadBytes(kProbeBare);
	const std::vector<uint8> foreign(64, 0x5a);
	// 64 bytes that are no resources block, placed right behind the image, where the tool would
	// put its own.
	bytes.insert(bytes.end(), foreign.begin(), foreign.end());
	WriteBytes(copy, bytes);
	const fixture::ProcessResult result = Tool("--append " + Definitions() + " " + Quoted(copy));
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_NE(result.err.find("unknown data"), std::string::npos) << result.err;
	EXPECT_EQ(ReadBytes(copy), bytes) << "the file is left as it was";
}

TEST_F(ResourceTool, CheckAcceptsTheBuiltFilesAndRejectsAStrippedOne)
{
	EXPECT_EQ(Tool("--check " + Quoted(kProbeObject) + " " + Definitions()).exitCode, 0);
	// Without definitions, --check only has a file to look at, and the bare file must fail that
	// form.
	EXPECT_EQ(Tool("--check " + Quoted(kProbeProgram)).exitCode, 0);
	EXPECT_EQ(Tool("--check " + Quoted(kProbeBare)).exitCode, 1);
	if (std::string(FOLDTALLY_OBJCOPY).empty())
		GTEST_SKIP() << "objcopy was not found when the tests were configured";
	const std::filesystem::path stripped = fFolder / "stripped";
	// objcopy writes a new file from what the ELF tables describe. The block is in none of them,
	// so it is lost in the copy.
	ASSERT_EQ(RunCommand(std::string(FOLDTALLY_OBJCOPY) + " --strip-all " + Quoted(kProbeObject)
				  + " " + Quoted(stripped))
				  .exitCode,
		0);
	const fixture::ProcessResult result = Tool("--check " + Quoted(stripped));
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_NE(result.err.find("no resources"), std::string::npos) << result.err;
}

} // namespace

namespace {

// Each entry is the case's name, the definitions and a part of the expected message. The short
// text in ShortInfoTooLong has 64 characters, one more than fits beside the NUL in its 64-byte
// field.
const RefusedText kDefinitionsErrors[] = {
	{"UnknownItem", "resource 'APPF' 1 \"BEOS:APP_FLAGS\"\n\tint64 0\n",
		"line 2: unknown item \"int64\""},
	{"ShortInfoTooLong",
		"resource 'APPV' 1 \"v\"\n\tversion 1 1 0 5 0 short\n"
		"\t\"0123456789012345678901234567890123456789012345678901234567890123\" long \"\"\n",
		"is longer than 63 bytes"},
	{"IconOfTheWrongSize", "resource 'MICN' 101 \"m\"\n\ticon 16 \"Foldtally-32.icon\"\n",
		"is not 16 pixels square"},
	{"UnterminatedString", "resource 'MIMS' 1 \"BEOS:APP_SIG\n", "line 1: a string must end"},
	{"BadTypeCode", "resource 'MIM' 1 \"x\"\n", "line 1: a type code is four characters"},
	{"NoResourceFirst", "string \"x\"\n", "line 1: expected \"resource\""},
};

class DefinitionsErrors : public testing::TestWithParam<RefusedText> {};

// Definitions next to the art, so that icon items find it.
TEST_P(DefinitionsErrors, StopTheBuildWithTheLineAndTheFault)
{
	fixture::TempDir folder;
	const std::filesystem::path definitions = folder / "bad.rdef";
	const std::string text = GetParam().text;
	WriteBytes(definitions, std::vector<uint8>(text.begin(), text.end()));
	std::filesystem::copy_file(SourceFile("Foldtally-32.icon"), folder / "Foldtally-32.icon");
	const std::filesystem::path copy = folder / "probe";
	// The target is a file without resources, so that any write made before the fault is found
	// would show in the last comparison.
	std::filesystem::copy_file(kProbeBare, copy);
	const fixture::ProcessResult result = RunCommand(std::string("'") + kRescomp + "' --append '"
		+ definitions.string() + "' '" + copy.string() + "'");
	EXPECT_EQ(result.exitCode, 1);
	EXPECT_NE(result.err.find(GetParam().error), std::string::npos) << result.err;
	EXPECT_EQ(ReadBytes(copy), ReadBytes(kProbeBare)) << "the file is left as it was";
}

INSTANTIATE_TEST_SUITE_P(Cases, DefinitionsErrors, testing::ValuesIn(kDefinitionsErrors),
	NameOfCase);

} // namespace
