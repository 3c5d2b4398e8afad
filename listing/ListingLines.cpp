#include "ListingLines.h"

#include <cstring>

#include "Decimal.h"
#include "PieceText.h"

uint32 CornerOf(const ListedFolder& folder)
{
	uint32 none = static_cast<uint32>(folder.entries.size());
	if (folder.endsOnLeftOutLink)
		return none;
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
		at = corner ? PutLiteral(at, "\t`--") : PutLiteral(at, "\t|--");
	}
	memcpy(at, folder.NameOf(entry), entry.nameLength);
	at += entry.nameLength;
	if (entry.kind == EntryKind::kLink)
		at = PutLiteral(at, " (S)");
	return at;
}

char* MoveBy(const char* lineStart, char* at, int32 dataColumn)
{
	size_t length = static_cast<size_t>(at - lineStart);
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
	return PutSizeText(at, 0 - static_cast<uint64>(size));
}

char* PutSizeText(char* at, uint64 size)
{
	if (size > 1000000)
		return PutLiteral(PutDecimal(at, size / 1000000), " Mo");
	if (size > 1000)
		return PutLiteral(PutDecimal(at, size / 1000), " Ko");
	return PutLiteral(PutDecimal(at, size), " octets");
}

char* PutSizeColumn(char* at, const ListedEntry& entry, const EntryData* data, bool size)
{
	if (entry.kind == EntryKind::kLink)
		return PutLiteral(at, "SYMLINK");
	if (size && data != nullptr)
		return PutSizeText(at, data->size);
	if (size)
		*at++ = '?';
	return at;
}

namespace {

template <size_t LabelSize>
char* PutTimeColumn(char* at, const char (&label)[LabelSize], const EntryData* data,
	const time_t EntryData::*time, LocalTime& localTime)
{
	at = PutLiteral(at, label);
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
		at = PutTimeColumn(at, "\t\t\tCT:", data, &EntryData::creationTime, *localTime);
	if (modifiedtime)
		at = PutTimeColumn(at, "\t\t\tMT:", data, &EntryData::modificationTime, *localTime);
	return at;
}
