/*
 * Lays out resources as one block in memory. MakeResourceBlock computes the section sizes and
 * offsets first, has MakeInfoTable build the trailing table, then fills a single buffer of the
 * final size. The index entries, the data and the index numbers in the info table all follow the
 * order of the input vector, which is what ties the three together.
 */
#include "ResourceBlock.h"

#include <algorithm>

namespace BPrivate {

namespace {

size_t RoundUp(size_t value, size_t unit)
{
	return (value + unit - 1) / unit * unit;
}

// The types of `resources` in the order they first appear.
std::vector<type_code> TypesInOrder(const std::vector<Resource>& resources)
{
	std::vector<type_code> types;
	for (const Resource& resource : resources) {
		bool known = false;
		for (type_code type : types)
			known = known || type == resource.type;
		if (!known)
			types.push_back(resource.type);
	}
	return types;
}

// Records are grouped by type while the stored index stays the position in `resources`, so one
// type's resources need not be adjacent: types A, B, A give a block for A with indexes 0 and 2,
// then one for B with index 1.
std::vector<uint8> MakeInfoTable(const std::vector<Resource>& resources)
{
	std::vector<uint8> table;
	for (type_code type : TypesInOrder(resources)) {
		AppendLittle32(table, type);
		for (size_t index = 0; index < resources.size(); index++) {
			const Resource& resource = resources[index];
			if (resource.type != type)
				continue;
			AppendLittle32(table, static_cast<uint32>(resource.id));
			AppendLittle32(table, static_cast<uint32>(index));
			const std::string& name = resource.name;
			// The size counts the NUL: "ab" stores 3 and three bytes, an empty name stores 0 and
			// no bytes at all.
			AppendLittle16(table, static_cast<uint16>(name.empty() ? 0 : name.size() + 1));
			if (!name.empty()) {
				table.insert(table.end(), name.begin(), name.end());
				table.push_back(0);
			}
		}
		AppendLittle32(table, kInfoSeparator);
		AppendLittle32(table, kInfoSeparator);
	}
	// Covers everything appended so far, so it must follow the last separator and precede the zero
	// word.
	AppendLittle32(table, ResourceCheckSum(table.data(), table.size()));
	AppendLittle32(table, 0);
	return table;
}

void PutWord(std::vector<uint8>& block, size_t wordIndex, uint32 value)
{
	WriteLittle32(block.data() + wordIndex * 4, value);
}

} // namespace

std::vector<uint8> MakeResourceBlock(const std::vector<Resource>& resources)
{
	const size_t count = resources.size();
	// A 132-byte header and 12 bytes per entry: 117 resources fill exactly one unit of 1536 bytes,
	// 118 take two.
	const size_t indexSize =
		RoundUp(kIndexSectionHeaderSize + count * kIndexEntrySize, kIndexSectionUnit);
	const size_t adminSize = kIndexSectionOffset + indexSize;
	const size_t dataOffset = adminSize + kUnknownSectionSize;
	size_t dataSize = 0;
	for (const Resource& resource : resources)
		dataSize += resource.data.size();
	const size_t infoOffset = dataOffset + dataSize;
	const std::vector<uint8> info = MakeInfoTable(resources);

	// Everything up to the data is pre-filled with the pattern, then the
	// fields are written over it.
	std::vector<uint8> block(infoOffset + info.size(), 0);
	// dataOffset is a multiple of 4, so whole words cover this area exactly.
	for (size_t word = 0; word < dataOffset / 4; word++)
		PutWord(block, word, ResourceFillWord(word));

	for (size_t word = 0; word < kResourcesHeaderWords; word++)
		PutWord(block, word, 0);
	PutWord(block, kHeaderMagic, kResourcesMagic);
	PutWord(block, kHeaderResourceCount, static_cast<uint32>(count));
	PutWord(block, kHeaderIndexSectionOffset, kIndexSectionOffset);
	PutWord(block, kHeaderAdminSectionSize, static_cast<uint32>(adminSize));

	const size_t indexWord = kIndexSectionOffset / 4;
	PutWord(block, indexWord + kIndexHeaderSectionOffset, kIndexSectionOffset);
	PutWord(block, indexWord + kIndexHeaderSectionSize, static_cast<uint32>(indexSize));
	PutWord(block, indexWord + kIndexHeaderUnknownOffset, static_cast<uint32>(adminSize));
	PutWord(block, indexWord + kIndexHeaderUnknownSize, kUnknownSectionSize);
	PutWord(block, indexWord + kIndexHeaderInfoTableOffset, static_cast<uint32>(infoOffset));
	PutWord(block, indexWord + kIndexHeaderInfoTableSize, static_cast<uint32>(info.size()));

	size_t entryWord = indexWord + kIndexSectionHeaderWords;
	size_t dataAt = dataOffset;
	for (const Resource& resource : resources) {
		PutWord(block, entryWord, static_cast<uint32>(dataAt));
		PutWord(block, entryWord + 1, static_cast<uint32>(resource.data.size()));
		PutWord(block, entryWord + 2, 0);
		entryWord += kIndexEntryWords;
		std::copy(resource.data.begin(), resource.data.end(), block.begin() + dataAt);
		dataAt += resource.data.size();
	}
	std::copy(info.begin(), info.end(), block.begin() + infoOffset);
	return block;
}

} // namespace BPrivate
