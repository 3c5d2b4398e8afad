#include "ListingLines.h"

#include <cstring>

#include "LocalTime.h"

void AppendTreePart(std::string& text, const std::string& ancestorPrefix,
	const ListedFolder& folder, const ListedEntry& entry)
{
	if (folder.depth >= 1) {
		text += ancestorPrefix;
		text += entry.isLast ? "\t`--" : "\t|--";
	}
	text.append(folder.NameOf(entry), entry.nameLength);
	if (entry.kind == EntryKind::kLink)
		text += " (S)";
}

void MoveBy(std::string& text, size_t lineStart, int32 dataColumn)
{
	const char* start = text.data() + lineStart;
	size_t length = text.size() - lineStart;
	if (const void* lineFeed = memrchr(start, '\n', length))
		length = text.size() - (static_cast<const char*>(lineFeed) + 1 - text.data());
	int32 column = static_cast<int32>(length);
	if (dataColumn > column)
		text.append(static_cast<size_t>(dataColumn - column), ' ');
}

void AppendSizeText(std::string& text, off_t size)
{
	// The digits are written backwards before the unit, and the whole is
	// appended at once: this runs for every line of a listing with sizes.
	const char* unit = " octets";
	size_t unitLength = 7;
	// A negative size (none is) would show with its sign.
	uint64 value = size >= 0 ? static_cast<uint64>(size) : 0 - static_cast<uint64>(size);
	if (size > 1000000) {
		value /= 1000000;
		unit = " Mo";
		unitLength = 3;
	} else if (size > 1000) {
		value /= 1000;
		unit = " Ko";
		unitLength = 3;
	}
	char buffer[32];
	char* end = buffer + 20;
	char* start = end;
	do {
		*--start = static_cast<char>('0' + value % 10);
		value /= 10;
	} while (value != 0);
	if (size < 0)
		*--start = '-';
	memcpy(end, unit, unitLength);
	text.append(start, static_cast<size_t>(end + unitLength - start));
}

void AppendSizeColumn(std::string& text, const ListedEntry& entry, const EntryData* data, bool size)
{
	if (entry.kind == EntryKind::kLink)
		text += "SYMLINK";
	else if (size && data != nullptr)
		AppendSizeText(text, data->size);
	else if (size)
		text += '?';
}

namespace {

void AppendTimeColumn(std::string& text, const char* label, const EntryData* data,
	const time_t EntryData::*time, LocalTime& localTime)
{
	text += label;
	if (data != nullptr)
		localTime.Append(text, data->*time);
	else
		text += kUnknownTimeText;
}

} // namespace

void AppendTimeColumns(std::string& text, const EntryData* data, bool createtime, bool modifiedtime,
	LocalTime* localTime)
{
	text += ' ';
	if (createtime)
		AppendTimeColumn(text, "\t\t\tCT:", data, &EntryData::creationTime, *localTime);
	if (modifiedtime)
		AppendTimeColumn(text, "\t\t\tMT:", data, &EntryData::modificationTime, *localTime);
}
