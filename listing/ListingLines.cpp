/*
 * Builds a listing line in place: each Put function writes at a pointer and returns the end of its
 * bytes, where the next piece starts. The tree part comes first, MoveBy then pads to the data
 * column, and sizes and times follow. No function is told where the buffer ends, so the caller
 * must reserve enough room beforehand.
 */
#include "ListingLines.h"

#include <cstring>

#include "Decimal.h"
#include "PieceText.h"

uint32 CornerOf(const ListedFolder& folder)
{
	uint32 none = static_cast<uint32>(folder.entries.size());
	if (folder.endsOnLeftOutLink)
		return none;
	// `i` stays one above the index looked at, so the unsigned counter stops at 0 without
	// wrapping; an empty folder falls through to `none`, which is 0.
	for (uint32 i = none; i > 0; i--) {
		if (!folder.entries[i - 1].excluded)
			return i - 1;
	}
	return none;
}

char* PutTreePart(char* at, std::string_view ancestorPrefix, const ListedFolder& folder,
	const ListedEntry& entry, bool corner)
{
	if (folder.depth >= 1) {
		at = PutBytes(at, ancestorPrefix);
		at = PutBytes(at, ConnectorOf(corner));
	}
	memcpy(at, folder.NameOf(entry), entry.nameLength);
	at += entry.nameLength;
	if (entry.kind == EntryKind::kLink)
		at = PutBytes(at, kLinkMark);
	return at;
}

char* MoveBy(const char* lineStart, char* at, int32 dataColumn)
{
	size_t length = static_cast<size_t>(at - lineStart);
	// For "a", a line feed and "bcd", only the 3 bytes after the line feed count, so a dataColumn
	// of 8 adds 5 spaces.
	if (const void* lineFeed = memrchr(lineStart, '\n', length))
		length = static_cast<size_t>(at - (static_cast<const char*>(lineFeed) + 1));
	int32 column = static_cast<int32>(length);
	if (dataColumn <= column)
		return at;
	memset(at, ' ', static_cast<size_t>(dataColumn - column));
	return at + (dataColumn - column);
}

char* PutSizeText(char* at, off_t size)
{
	// A negative size (none is) would show with its sign.
	if (size >= 0)
		return PutSizeText(at, static_cast<uint64>(size));
	*at++ = '-';
	// Negating after the cast gives the right magnitude even for the lowest off_t, whose signed
	// negation would overflow.
	return PutSizeText(at, 0 - static_cast<uint64>(size));
}

char* PutSizeText(char* at, uint64 size)
{
	SizeUnit unit = SizeUnitOf(size);
	switch (unit) {
		case SizeUnit::kMega:
			at = PutDecimal(at, size / static_cast<uint64>(BytesPerUnit(SizeUnit::kMega)));
			break;
		case SizeUnit::kKilo:
			at = PutDecimal(at, size / static_cast<uint64>(BytesPerUnit(SizeUnit::kKilo)));
			break;
		case SizeUnit::kOctets:
			at = PutDecimal(at, size);
			break;
	}
	return PutBytes(at, SizeUnitName(unit));
}

char* PutSizeColumn(char* at, const ListedEntry& entry, const EntryData* data, bool size)
{
	// Tested before `size`, so a link gets its text even when no sizes are asked for.
	if (entry.kind == EntryKind::kLink)
		return PutBytes(at, kLinkSizeText);
	if (size && data != nullptr)
		return PutSizeText(at, data->size);
	if (size)
		at = PutBytes(at, kUnknownSizeText);
	return at;
}

namespace {

char* PutTimeColumn(char* at, std::string_view label, const EntryData* data,
	const time_t EntryData::*time, LocalTime& localTime)
{
	at = PutBytes(at, label);
	if (data != nullptr)
		return localTime.Put(at, data->*time);
	return PutLiteral(at, kUnknownTimeText);
}

} // namespace

char* PutTimeColumns(char* at, const EntryData* data, bool createtime, bool modifiedtime,
	LocalTime* localTime)
{
	*at++ = ' ';
	if (createtime)
		at = PutTimeColumn(at, kCreationLabel, data, &EntryData::creationTime, *localTime);
	if (modifiedtime)
		at = PutTimeColumn(at, kModificationLabel, data, &EntryData::modificationTime, *localTime);
	return at;
}
