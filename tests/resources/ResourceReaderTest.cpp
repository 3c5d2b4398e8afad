// The platform's reading of resources blocks: what it tolerates from other
// writers and what it refuses.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ElfImage.h"
#include "FlatMessage.h"
#include "ResourceBlock.h"
#include "ResourceTestFiles.h"

using BPrivate::Resource;

namespace {

// The info table groups by type and the tests compare in reading order, so the two TEST resources
// must stay together: a third TEST put after ICON would read back ahead of gamma.
std::vector<Resource> SampleResources()
{
	// The array reference takes a literal of four characters and its NUL; a literal of another
	// length does not compile.
	const auto make = [](const char(&type)[5], int32 id, const char* name, const char* data) {
		Resource resource;
		resource.type = BPrivate::ResourceTypeCode(type);
		resource.id = id;
		resource.name = name;
		// strlen leaves the closing NUL out, so "aaaa" becomes four bytes of data.
		resource.data.assign(data, data + strlen(data));
		return resource;
	};
	return {make("TEST", 1, "alpha", "aaaa"), make("TEST", 2, "beta", "bb"),
		make("ICON", 101, "gamma", "ccc")};
}

// A block to damage, with the offsets a test needs to reach into it.
class SampleBlock {
public:
	SampleBlock() :
		fBytes(BPrivate::MakeResourceBlock(SampleResources()))
	{
	}

	std::vector<uint8>& Bytes() { return fBytes; }
	// memcpy allows any alignment and keeps host byte order. As in SetWord, offset + 4 must not
	// pass the end of the block.
	uint32 Word(size_t offset) const
	{
		uint32 value;
		memcpy(&value, fBytes.data() + offset, 4);
		return value;
	}
	void SetWord(size_t offset, uint32 value) { memcpy(fBytes.data() + offset, &value, 4); }

	// Read from the block on each call, so a case that overwrites this word also shifts every
	// offset derived from it afterwards.
	size_t InfoOffset() const { return Word(0x44 + 30 * 4); }
	size_t InfoSize() const { return Word(0x44 + 31 * 4); }
	// Entries of 12 bytes follow the first 132 bytes of the index section: entry 2 is at 68 + 132
	// + 24 = 224.
	size_t EntryOffset(size_t entry) const { return 0x44 + 132 + entry * 12; }
	size_t AdminSize() const { return Word(12); }

	// Where the info entry of the resource named `name` keeps its index.
	size_t InfoIndexOffset(const char* name) const
	{
		// Searching with the closing NUL keeps a longer name that merely begins with `name` from
		// matching. Two bytes lie between the index and the name, hence the steps back of 2 and 4.
		// The name must be in the table.
		const std::string bytes(fBytes.begin() + InfoOffset(), fBytes.end());
		return InfoOffset() + bytes.find(std::string(name) + '\0') - 2 - 4;
	}

	// Writes the check sum again after a change to the info table.
	void SealInfoTable()
	{
		// The sum is the first of the table's last two words and covers all bytes before it.
		// Without this step, a changed index would be refused for its sum before the index itself
		// could be judged.
		const size_t sumOffset = InfoOffset() + InfoSize() - 8;
		SetWord(sumOffset,
			BPrivate::ResourceCheckSum(fBytes.data() + InfoOffset(), sumOffset - InfoOffset()));
	}

private:
	std::vector<uint8> fBytes;
};

// `names` lists what must survive the damage, in reading order. It is not compared when the block
// is to be refused.
struct ReaderCase {
	const char* name;
	std::function<void(SampleBlock&)> damage;
	bool accepted;
	std::vector<std::string> names;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of the object's raw bytes.
void PrintTo(const ReaderCase& c, std::ostream* os)
{
	*os << c.name;
}

// Each case gets a fresh sample block. One that edits the info table and still expects acceptance
// has to seal it again; the refused name change leaves the seal out on purpose.
const ReaderCase kReaderCases[] = {
	{"Untouched", [](SampleBlock&) {}, true, {"alpha", "beta", "gamma"}},
	{"CountBeyondTheEntriesEndsAtTheFill", [](SampleBlock& b) { b.SetWord(4, 50); }, true,
		{"alpha", "beta", "gamma"}},
	{"CountBeyondTheIndexSectionEndsAtTheUnknownSection",
		[](SampleBlock& b) {
			// Neither the count nor the fill may stop the reader here: the count goes far past the
			// section, and every word from the end of entry 2 up to the admin size loses its fill
			// value.
			b.SetWord(4, 0xffffff);
			for (size_t at = b.EntryOffset(3); at < b.AdminSize(); at += 4)
				b.SetWord(at, 0x01010101);
		},
		true, {"alpha", "beta", "gamma"}},
	{"FillInsideTheCountEndsTheIndexTable",
		[](SampleBlock& b) {
			// The fill value depends on a word's position in the block. Entry 1 starts at byte
			// 212, so its three words are numbers 53 to 55. Beta and gamma keep their info entries
			// but lose their places in the index table.
			const size_t at = b.EntryOffset(1);
			for (size_t word = 0; word < 3; word++)
				b.SetWord(at + word * 4, BPrivate::ResourceFillWord(at / 4 + word));
		},
		true, {"alpha"}},
	{"CountBelowTheEntriesLeavesTheRestOut", [](SampleBlock& b) { b.SetWord(4, 2); }, true,
		{"alpha", "beta"}},
	{"InfoEntryWithIndexOutOfRangeIsIgnored",
		[](SampleBlock& b) {
			// There are three index entries, so 7 refers to none of them.
			b.SetWord(b.InfoIndexOffset("beta"), 7);
			b.SealInfoTable();
		},
		true, {"alpha", "gamma"}},
	{"InfoEntryWithNegativeIndexIsIgnored",
		[](SampleBlock& b) {
			// As a signed 32-bit number this is -1.
			b.SetWord(b.InfoIndexOffset("alpha"), 0xffffffff);
			b.SealInfoTable();
		},
		true, {"beta", "gamma"}},
	{"InfoEntryRepeatingAnIndexIsIgnored",
		[](SampleBlock& b) {
			// Alpha keeps its place; the entry whose index was changed is the one that drops out.
			b.SetWord(b.InfoIndexOffset("gamma"), 0);
			b.SealInfoTable();
		},
		true, {"alpha", "beta"}},
	{"InfoEntryWhoseDataLieOutsideIsIgnored",
		[](SampleBlock& b) { b.SetWord(b.EntryOffset(2) + 4, 0x7fffffff); }, true,
		{"alpha", "beta"}},
	{"WrongCheckSumIsRefused",
		[](SampleBlock& b) {
			// Adding 1 makes the stored sum wrong whatever its value was, while the table it
			// covers stays intact.
			const size_t sum = b.InfoOffset() + b.InfoSize() - 8;
			b.SetWord(sum, b.Word(sum) + 1);
		},
		false, {}},
	{"ChangedNameWithoutNewCheckSumIsRefused",
		[](SampleBlock& b) { b.Bytes()[b.InfoIndexOffset("beta") + 6] = 'B'; }, false, {}},
	{"WrongMagicIsRefused", [](SampleBlock& b) { b.SetWord(0, 0x444f1001); }, false, {}},
	{"InfoTableOutsideTheBlockIsRefused",
		[](SampleBlock& b) { b.SetWord(0x44 + 30 * 4, static_cast<uint32>(b.Bytes().size())); },
		false, {}},
	{"TruncatedBlockIsRefused", [](SampleBlock& b) { b.Bytes().resize(0x44 + 40); }, false, {}},
};

class TolerantReader : public testing::TestWithParam<ReaderCase> {};

TEST_P(TolerantReader, ReadsWhatItCanAndRefusesDamage)
{
	SampleBlock block;
	GetParam().damage(block);
	std::vector<Resource> resources;
	const status_t status =
		BPrivate::ParseResourceBlock(block.Bytes().data(), block.Bytes().size(), &resources);
	// A refusal must also leave the output empty, so that a caller cannot pick up part of a
	// damaged block.
	if (!GetParam().accepted) {
		EXPECT_NE(status, B_OK);
		EXPECT_TRUE(resources.empty());
		return;
	}
	ASSERT_EQ(status, B_OK);
	std::vector<std::string> names;
	for (const Resource& resource : resources)
		names.push_back(resource.name);
	// Comparing whole vectors checks the order and the number of resources as well as the names.
	EXPECT_EQ(names, GetParam().names);
}

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TolerantReader, testing::ValuesIn(kReaderCases),
	[](const testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

TEST(ResourceBlock, ReadsBackWhatItWrote)
{
	const std::vector<Resource> written = SampleResources();
	const std::vector<uint8> block = BPrivate::MakeResourceBlock(written);
	std::vector<Resource> read;
	ASSERT_EQ(BPrivate::ParseResourceBlock(block.data(), block.size(), &read), B_OK);
	// This has to be an ASSERT: the loop below indexes both vectors by the same position.
	ASSERT_EQ(read.size(), written.size());
	// The info table groups by type in order of first appearance, which
	// here is the written order.
	for (size_t i = 0; i < read.size(); i++) {
		EXPECT_EQ(read[i].type, written[i].type);
		EXPECT_EQ(read[i].id, written[i].id);
		EXPECT_EQ(read[i].name, written[i].name);
		EXPECT_EQ(read[i].data, written[i].data);
	}
}

TEST(ResourceBlock, IndexSectionGrowsByWholeUnits)
{
	// One unit of 0x600 bytes holds 117 entries exactly, as 132 + 117 * 12 = 1536; 200 entries
	// need 2532 bytes and so a second unit.
	std::vector<Resource> many(200);
	for (size_t i = 0; i < many.size(); i++) {
		many[i].type = BPrivate::ResourceTypeCode("DATA");
		many[i].id = static_cast<int32>(i);
		// Indexes up to 199 fit in a byte, so each resource has data of its own.
		many[i].data = {static_cast<uint8>(i)};
	}
	const std::vector<uint8> block = BPrivate::MakeResourceBlock(many);
	uint32 indexSize;
	memcpy(&indexSize, block.data() + 0x44 + 4, 4);
	EXPECT_EQ(indexSize, 0xc00u) << "132 + 200 * 12 bytes need two units of 0x600";
	std::vector<Resource> read;
	ASSERT_EQ(BPrivate::ParseResourceBlock(block.data(), block.size(), &read), B_OK);
	ASSERT_EQ(read.size(), many.size());
	// The last entry lies at 132 + 199 * 12 = 2520 in the section, well inside the second unit,
	// and its name was never set.
	EXPECT_TRUE(read[199].name.empty());
	EXPECT_EQ(read[199].data, many[199].data);
}

TEST(ResourceCheckSum, AddsBigEndianWordsAndATailAsLowBytes)
{
	// The two tail bytes count as 0x0304, not 0x03040000, which gives 0x0405 in all.
	const uint8 bytes[] = {0x00, 0x00, 0x01, 0x02, 0xff, 0xff, 0xff, 0xff, 0x03, 0x04};
	// 0x00000102 + 0xffffffff wraps to 0x00000101, plus the tail 0x0304.
	EXPECT_EQ(BPrivate::ResourceCheckSum(bytes, sizeof(bytes)), 0x00000101u + 0x0304u);
	EXPECT_EQ(BPrivate::ResourceCheckSum(bytes, 0), 0u);
}

TEST(FlatMessage, EmptyMessageReadsBackAndAnyChangeFailsTheCheckSum)
{
	std::vector<uint8> flat = BPrivate::FlattenEmptyMessage(0);
	BPrivate::FlatMessageHeader header;
	ASSERT_EQ(BPrivate::ReadFlatMessageHeader(flat.data(), flat.size(), &header), B_OK);
	EXPECT_EQ(header.size, flat.size());
	EXPECT_EQ(header.what, 0u);
	EXPECT_FALSE(header.hasFields);

	// The first eight bytes are left out of this loop. Flipping the lowest bit guarantees that
	// each tried byte really changes.
	for (size_t i = 8; i < flat.size(); i++) {
		std::vector<uint8> changed = flat;
		changed[i] ^= 0x01;
		EXPECT_NE(BPrivate::ReadFlatMessageHeader(changed.data(), changed.size(), &header), B_OK)
			<< "byte " << i;
	}
	EXPECT_NE(BPrivate::ReadFlatMessageHeader(flat.data(), flat.size() - 1, &header), B_OK);
}

TEST(ElfImage, RefusesWhatIsNotALittleEndianElfFile)
{
	const auto readerOf = [](const std::vector<uint8>& bytes) {
		// The reader keeps a reference, so the vector must outlive it; a later change to the
		// vector shows in what is read.
		return [&bytes](uint64 offset, void* buffer, size_t size) {
			// Testing the offset first keeps the subtraction from wrapping, and avoids a sum of
			// offset and size that could overflow.
			if (offset > bytes.size() || size > bytes.size() - offset)
				return false;
			memcpy(buffer, bytes.data() + offset, size);
			return true;
		};
	};
	BPrivate::ElfImageLayout layout;
	const std::vector<uint8> text = {'h', 'e', 'l', 'l', 'o'};
	EXPECT_NE(BPrivate::GetElfImageLayout(readerOf(text), &layout), B_OK);

	std::vector<uint8> elf = ResourceTestFiles::ReadBytes(ResourceTestFiles::kProbeBare);
	// The untouched file must pass first, or the refusals below would prove nothing.
	ASSERT_EQ(BPrivate::GetElfImageLayout(readerOf(elf), &layout), B_OK);
	EXPECT_EQ(layout.imageEnd, elf.size()) << "a file without resources ends with its image";
	elf[5] = 2; // big-endian
	EXPECT_NE(BPrivate::GetElfImageLayout(readerOf(elf), &layout), B_OK);
	// Little-endian again, so that the next refusal comes from the missing tables alone.
	elf[5] = 1;
	elf.resize(200); // the tables are cut off
	EXPECT_NE(BPrivate::GetElfImageLayout(readerOf(elf), &layout), B_OK);
}

} // namespace
