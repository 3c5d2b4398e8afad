#ifndef FOLDTALLY_PLATFORM_RESOURCE_FORMAT_H
#define FOLDTALLY_PLATFORM_RESOURCE_FORMAT_H

#include <cstring>
#include <string>
#include <vector>

#include <SupportDefs.h>

// The layout of the resources that an application file carries after its
// executable image, shared by the build-time writer and the run-time reader.
// All numbers are little-endian; offsets count from the start of the block.
//
//   0x00  header: magic, resource count, index section offset (0x44), admin
//         section size (0x44 + index section size), 13 zero words
//   0x44  index section, a multiple of 0x600 bytes: a header of 33 words,
//         then one entry (data offset, data size, 0) per resource, then fill
//   admin section size
//         the unknown section: 0x168 bytes of fill
//   then  the data of every resource, one after the other
//   then  the info table: per type a block (type, then per resource id,
//         index, name size with NUL, name), every block followed by two
//         0xffffffff words; then the check sum and a 0 word
//
// Every word that no field claims holds the fill pattern for its word index
// counted from the start of the block.

namespace BPrivate {

constexpr uint32 kResourcesMagic = 0x444f1000;
constexpr uint32 kResourcesHeaderSize = 0x44;
constexpr uint32 kResourcesHeaderWords = kResourcesHeaderSize / 4;
constexpr uint32 kIndexSectionOffset = kResourcesHeaderSize;
constexpr uint32 kIndexSectionHeaderWords = 33;
constexpr uint32 kIndexSectionHeaderSize = kIndexSectionHeaderWords * 4;
constexpr uint32 kIndexSectionUnit = 0x600;
constexpr uint32 kIndexEntryWords = 3;
constexpr uint32 kIndexEntrySize = kIndexEntryWords * 4;
constexpr uint32 kUnknownSectionSize = 0x168;
constexpr uint32 kInfoSeparator = 0xffffffff;
// The check sum word and the terminating zero word after the last block.
constexpr uint32 kInfoTableTrailerSize = 8;
constexpr uint64 kMinimumResourcesAlignment = 32;

// Words of the resources header.
enum : uint32 {
	kHeaderMagic = 0,
	kHeaderResourceCount = 1,
	kHeaderIndexSectionOffset = 2,
	kHeaderAdminSectionSize = 3,
};

// Words of the index section header.
enum : uint32 {
	kIndexHeaderSectionOffset = 0,
	kIndexHeaderSectionSize = 1,
	kIndexHeaderUnknownOffset = 3,
	kIndexHeaderUnknownSize = 4,
	kIndexHeaderInfoTableOffset = 30,
	kIndexHeaderInfoTableSize = 31,
};

// The value of an unclaimed word at word index `wordIndex` of the block.
constexpr uint32 ResourceFillWord(size_t wordIndex)
{
	constexpr uint32 kPattern[3] = {0xffffffff, 0x000003e9, 0x00000000};
	return kPattern[wordIndex % 3];
}

// A four-character type code such as "ICON", read as a big-endian number.
constexpr type_code ResourceTypeCode(const char (&code)[5])
{
	return static_cast<type_code>(static_cast<uint8>(code[0])) << 24
		| static_cast<type_code>(static_cast<uint8>(code[1])) << 16
		| static_cast<type_code>(static_cast<uint8>(code[2])) << 8
		| static_cast<type_code>(static_cast<uint8>(code[3]));
}

// The four characters of a type code, for messages.
std::string ResourceTypeName(type_code type);

// The sum, ignoring carry, of `size` bytes taken four at a time as
// big-endian words, a short tail being the low bytes of a last word.
uint32 ResourceCheckSum(const uint8* data, size_t size);

inline uint32 ReadLittle32(const uint8* data)
{
	return static_cast<uint32>(data[0]) | static_cast<uint32>(data[1]) << 8
		| static_cast<uint32>(data[2]) << 16 | static_cast<uint32>(data[3]) << 24;
}

inline uint16 ReadLittle16(const uint8* data)
{
	return static_cast<uint16>(data[0] | data[1] << 8);
}

inline void WriteLittle32(uint8* data, uint32 value)
{
	data[0] = static_cast<uint8>(value);
	data[1] = static_cast<uint8>(value >> 8);
	data[2] = static_cast<uint8>(value >> 16);
	data[3] = static_cast<uint8>(value >> 24);
}

inline void AppendLittle32(std::vector<uint8>& data, uint32 value)
{
	uint8 bytes[4];
	WriteLittle32(bytes, value);
	data.insert(data.end(), bytes, bytes + 4);
}

inline void AppendLittle16(std::vector<uint8>& data, uint16 value)
{
	data.push_back(static_cast<uint8>(value));
	data.push_back(static_cast<uint8>(value >> 8));
}

// One resource: its type, id, name (may be empty) and data.
struct Resource {
	type_code type = 0;
	int32 id = 0;
	std::string name;
	std::vector<uint8> data;
};

} // namespace BPrivate

#endif
