/*
 * Reads a resources block back into a list of resources. ParseResourceBlock checks the headers and
 * the info table's check sum, then collects the index entries, which say where data lie, and last
 * lets InfoTableReader walk the info table, which gives type, id and name and refers to an index
 * entry by number. Structural damage ends the parse with an error, while an info entry whose data
 * cannot be used is passed over. Resources gather in a local list, so the caller's list changes
 * only on success.
 */
#include "ResourceBlock.h"

#include <algorithm>
#include <utility>

namespace BPrivate {

namespace {

// Where one resource's data lie in the block.
struct IndexEntry {
	uint32 offset = 0;
	uint32 size = 0;
	bool used = false;
};

// The block with bounds-checked little-endian reads.
class BlockView {
public:
	BlockView(const uint8* data, size_t size) :
		fData(data),
		fSize(size)
	{
	}

	size_t Size() const { return fSize; }
	const uint8* At(size_t offset) const { return fData + offset; }
	bool Holds(uint64 offset, uint64 size) const
	{
		// Subtracting after the first test avoids the sum offset + size, which could wrap.
		return offset <= fSize && size <= fSize - offset;
	}
	// Neither this nor At tests the offset; the caller must have made sure that the bytes lie in
	// the block.
	uint32 Word(size_t offset) const { return ReadLittle32(fData + offset); }

private:
	const uint8* fData;
	size_t fSize;
};

bool IsFill(const BlockView& block, size_t offset, size_t words)
{
	for (size_t i = 0; i < words; i++) {
		// The fill pattern depends on the position, so each word is compared with the value for
		// its own word number in the block.
		if (block.Word(offset + i * 4) != ResourceFillWord(offset / 4 + i))
			return false;
	}
	return true;
}

// The index entries: at most `count` of them, ending early at an entry that
// holds the fill pattern or that would reach past the index section.
std::vector<IndexEntry> ReadIndexEntries(const BlockView& block, uint32 count, size_t sectionEnd)
{
	std::vector<IndexEntry> entries;
	size_t offset = kIndexSectionOffset + kIndexSectionHeaderSize;
	for (uint32 i = 0; i < count; i++, offset += kIndexEntrySize) {
		if (offset + kIndexEntrySize > sectionEnd || IsFill(block, offset, kIndexEntryWords))
			break;
		// The place in this list is the number that info entries use. Whether the data range lies
		// in the block is checked later, in ReadEntry.
		entries.push_back({block.Word(offset), block.Word(offset + 4)});
	}
	return entries;
}

// Walks the info table's type blocks and turns each usable entry into a
// resource, marking its index entry used so that a repeat is skipped.
class InfoTableReader {
public:
	InfoTableReader(const BlockView& block, std::vector<IndexEntry>& entries,
		std::vector<Resource>& resources) :
		fBlock(block),
		fEntries(entries),
		fResources(resources)
	{
	}

	status_t Read(size_t offset, size_t end)
	{
		fOffset = offset;
		fEnd = end;
		while (fOffset < fEnd) {
			if (!HasBytes(4))
				return B_BAD_VALUE;
			const type_code type = fBlock.Word(fOffset);
			fOffset += 4;
			const status_t status = ReadTypeBlock(type);
			if (status != B_OK)
				return status;
		}
		return B_OK;
	}

private:
	// The difference cannot wrap, because the offset moves only over bytes already found to be
	// there and so stays at or below the end.
	bool HasBytes(size_t count) const { return fEnd - fOffset >= count; }

	bool AtSeparator() const
	{
		// Both words must match, so an entry whose id alone equals the separator is still read as
		// an entry.
		return HasBytes(8) && fBlock.Word(fOffset) == kInfoSeparator
			&& fBlock.Word(fOffset + 4) == kInfoSeparator;
	}

	// The entries of one type, up to its separator (or the table's end,
	// when a writer left out the last separator).
	status_t ReadTypeBlock(type_code type)
	{
		while (fOffset < fEnd) {
			if (AtSeparator()) {
				fOffset += 8;
				return B_OK;
			}
			const status_t status = ReadEntry(type);
			if (status != B_OK)
				return status;
		}
		return B_OK;
	}

	status_t ReadEntry(type_code type)
	{
		if (!HasBytes(10))
			return B_BAD_VALUE;
		const int32 id = static_cast<int32>(fBlock.Word(fOffset));
		const int32 index = static_cast<int32>(fBlock.Word(fOffset + 4));
		const uint16 nameSize = ReadLittle16(fBlock.At(fOffset + 8));
		fOffset += 10;
		if (!HasBytes(nameSize))
			return B_BAD_VALUE;
		const char* name = reinterpret_cast<const char*>(fBlock.At(fOffset));
		// The offset moves past the name before the entry is judged, so that a skipped entry still
		// leaves it at the start of the next one. An entry with a 5-byte name takes 15 bytes.
		fOffset += nameSize;
		if (index < 0 || static_cast<size_t>(index) >= fEntries.size())
			return B_OK;
		IndexEntry& entry = fEntries[index];
		if (entry.used || !fBlock.Holds(entry.offset, entry.size))
			return B_OK;
		entry.used = true;
		Resource resource;
		resource.type = type;
		resource.id = id;
		// The name ends at its first zero byte or after nameSize bytes, whichever comes first; a
		// size of 0 gives an empty name.
		resource.name.assign(name, strnlen(name, nameSize));
		resource.data.assign(fBlock.At(entry.offset), fBlock.At(entry.offset) + entry.size);
		fResources.push_back(std::move(resource));
		return B_OK;
	}

	const BlockView& fBlock;
	std::vector<IndexEntry>& fEntries;
	std::vector<Resource>& fResources;
	size_t fOffset = 0;
	size_t fEnd = 0;
};

} // namespace

status_t ParseResourceBlock(const uint8* data, size_t size, std::vector<Resource>* resources)
{
	const BlockView block(data, size);
	if (resources == nullptr)
		return B_BAD_VALUE;
	const size_t indexHeaderEnd = kIndexSectionOffset + kIndexSectionHeaderSize;
	// Holds must come first, since the reads of the header words after it rely on it.
	if (!block.Holds(0, indexHeaderEnd) || block.Word(0) != kResourcesMagic
		|| block.Word(kHeaderIndexSectionOffset * 4) != kIndexSectionOffset)
		return B_BAD_VALUE;

	const uint32 count = block.Word(kHeaderResourceCount * 4);
	const auto indexWord = [&](uint32 word) { return block.Word(kIndexSectionOffset + word * 4); };
	// Added in 64 bits, as the sum of two 32-bit values could wrap.
	const uint64 indexEnd = uint64(kIndexSectionOffset) + indexWord(kIndexHeaderSectionSize);
	const uint64 unknownOffset = indexWord(kIndexHeaderUnknownOffset);
	const uint64 infoOffset = indexWord(kIndexHeaderInfoTableOffset);
	const uint64 infoSize = indexWord(kIndexHeaderInfoTableSize);
	// The table must at least hold its trailer, or the subtraction below would give an offset
	// before its start.
	if (!block.Holds(infoOffset, infoSize) || infoSize < kInfoTableTrailerSize)
		return B_BAD_VALUE;

	// The check sum sits at the start of the trailer and covers the table before it. This offset
	// is also where the walk over the entries ends.
	const size_t sumOffset = infoOffset + infoSize - kInfoTableTrailerSize;
	if (ResourceCheckSum(block.At(infoOffset), sumOffset - infoOffset) != block.Word(sumOffset))
		return B_MISMATCHED_VALUES;

	// The smallest of the three wins: the section's stated end, the start of the unknown section,
	// and the block's size, which keeps the index reads inside the data even when the count is too
	// high.
	const size_t sectionEnd = std::min({indexEnd, unknownOffset, uint64(size)});
	std::vector<IndexEntry> entries = ReadIndexEntries(block, count, sectionEnd);
	std::vector<Resource> found;
	InfoTableReader reader(block, entries, found);
	const status_t status = reader.Read(infoOffset, sumOffset);
	if (status != B_OK)
		return status;
	*resources = std::move(found);
	return B_OK;
}

} // namespace BPrivate
