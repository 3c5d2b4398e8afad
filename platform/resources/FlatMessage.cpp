#include "FlatMessage.h"

#include <cstring>

#include "ResourceFormat.h"

// A flattened message begins with a header of 17 bytes:
//
//   0  magic, the bytes "1BOF" (the word 'FOB1' in little-endian order)
//   4  check sum
//   8  size of the whole flattened message, header included
//  12  what
//  16  flags byte (0: none of the delivery flags, which only a message in
//      transit carries)
//
// followed by the fields, none for an empty message. The check sum is ours:
// the resource check sum (big-endian words added, ignoring carry) over every
// byte after the check sum word, so that it covers the size, the what code,
// the flags and the fields, and a message cut short or altered fails it.

namespace BPrivate {

namespace {

constexpr uint8 kFlatMagic[4] = {'1', 'B', 'O', 'F'};
constexpr size_t kCheckSumOffset = 4;
constexpr size_t kSizeOffset = 8;
constexpr size_t kWhatOffset = 12;
constexpr size_t kFlagsOffset = 16;
constexpr size_t kHeaderSize = 17;

uint32 FlatCheckSum(const uint8* data, size_t size)
{
	const size_t covered = kCheckSumOffset + 4;
	return ResourceCheckSum(data + covered, size - covered);
}

} // namespace

std::vector<uint8> FlattenEmptyMessage(uint32 what)
{
	std::vector<uint8> flat(kHeaderSize, 0);
	memcpy(flat.data(), kFlatMagic, sizeof(kFlatMagic));
	WriteLittle32(flat.data() + kSizeOffset, kHeaderSize);
	WriteLittle32(flat.data() + kWhatOffset, what);
	flat[kFlagsOffset] = 0;
	WriteLittle32(flat.data() + kCheckSumOffset, FlatCheckSum(flat.data(), flat.size()));
	return flat;
}

status_t ReadFlatMessageHeader(const uint8* data, size_t size, FlatMessageHeader* header)
{
	if (data == nullptr || header == nullptr || size < kHeaderSize
		|| memcmp(data, kFlatMagic, sizeof(kFlatMagic)) != 0)
		return B_BAD_VALUE;
	const uint32 flatSize = ReadLittle32(data + kSizeOffset);
	if (flatSize < kHeaderSize || flatSize > size
		|| FlatCheckSum(data, flatSize) != ReadLittle32(data + kCheckSumOffset))
		return B_BAD_VALUE;
	header->size = flatSize;
	header->what = ReadLittle32(data + kWhatOffset);
	header->flags = data[kFlagsOffset];
	header->hasFields = flatSize > kHeaderSize;
	return B_OK;
}

} // namespace BPrivate
