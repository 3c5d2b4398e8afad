#include "ListingLines.h"

#include <charconv>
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
	const char* unit = " octets";
	off_t value = size;
	if (size > 1000000) {
		value = size / 1000000;
		unit = " Mo";
	} else if (size > 1000) {
		value = size / 1000;
		unit = " Ko";
	}
	char digits[24];
	auto [end, error] = std::to_chars(digits, digits + sizeof(digits), value);
	(void)error;
	text.append(digits, end);
	text += unit;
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
