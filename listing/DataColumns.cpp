#include "DataColumns.h"

#include <Entry.h>

#include <algorithm>
#include <charconv>
#include <cstring>

const char* const kDataMarker = "//";

namespace {

constexpr size_t kMarkerLength = 2;
// Stands in for a time that cannot be rendered: the shape of a time text.
constexpr char kUnknownTime[] = "??? ??? ?? ??:??:?? ????\n";

// Fills the data markers of the tree text front to back. The text before
// each marker is copied once into the result, so the pass is linear in the
// size of the text; the bytes are those that inserting at the first marker
// of the whole text, again and again, would give.
class MarkerFiller {
public:
	MarkerFiller(const std::string& source, int32 dataColumn, bool size, bool createtime,
		bool modifiedtime)
		:
		fSource(source),
		fDataColumn(dataColumn),
		fSize(size),
		fCreateTime(createtime),
		fModifiedTime(modifiedtime)
	{
		// Room for every line padded to the data column with its longest
		// data: address space that is never touched costs no memory, and
		// the result then grows without being copied again and again.
		size_t lines = static_cast<size_t>(std::count(source.begin(), source.end(), '\n'));
		size_t perLine = static_cast<size_t>(std::max<int32>(dataColumn, 0)) + 24
			+ (createtime ? 32 : 0) + (modifiedtime ? 32 : 0);
		fResult.reserve(source.size() + lines * perLine);
	}

	// Fills the next line's markers with the data of `entry`; nothing when
	// no marker is left (the tree grew since the tree pass).
	void Fill(const BEntry& entry)
	{
		if (!CopyToNextMarker())
			return;
		AppendSizeColumn(&entry);
		if (!CopyToNextMarker())
			return;
		AppendTimeColumns(&entry);
	}

	// Fills markers that no entry claimed (the tree shrank since the tree
	// pass) with empty columns, so that every line stays whole, and hands
	// back the finished text.
	std::string Finish()
	{
		while (CopyToNextMarker()) {
			PadToDataColumn();
			if (CopyToNextMarker())
				fResult += ' ';
		}
		fResult.append(fSource, fRead, std::string::npos);
		return std::move(fResult);
	}

private:
	// Copies the text up to the next marker and drops the marker; the
	// result then ends where the marker stood. False when none is left.
	bool CopyToNextMarker()
	{
		size_t marker = fSource.find(kDataMarker, fRead);
		if (marker == std::string::npos)
			return false;
		size_t lineFeed = fSource.rfind('\n', marker);
		if (lineFeed != std::string::npos && lineFeed >= fRead)
			fLineStart = fResult.size() + (lineFeed + 1 - fRead);
		fResult.append(fSource, fRead, marker - fRead);
		fRead = marker + kMarkerLength;
		return true;
	}

	void PadToDataColumn()
	{
		int32 column = static_cast<int32>(fResult.size() - fLineStart);
		if (fDataColumn > column)
			fResult.append(static_cast<size_t>(fDataColumn - column), ' ');
	}

	void AppendSizeColumn(const BEntry* entry)
	{
		PadToDataColumn();
		if (entry->IsSymLink()) {
			fResult += "SYMLINK";
		} else if (fSize) {
			off_t size = 0;
			if (entry->GetSize(&size) == B_OK)
				fResult += SizeText(size);
			else
				fResult += '?';
		}
	}

	void AppendTimeColumns(const BEntry* entry)
	{
		std::string times = " ";
		if (fCreateTime) {
			time_t creationTime = 0;
			times += "\t\t\tCT:";
			times += entry->GetCreationTime(&creationTime) == B_OK ? TimeText(creationTime)
																   : kUnknownTime;
		}
		if (fModifiedTime) {
			time_t modificationTime = 0;
			times += "\t\t\tMT:";
			times += entry->GetModificationTime(&modificationTime) == B_OK
				? TimeText(modificationTime)
				: kUnknownTime;
		}
		for (char c : times) {
			if (c != '\n')
				fResult += c;
		}
	}

	const std::string& fSource;
	std::string fResult;
	size_t fRead = 0;
	size_t fLineStart = 0;	// where the result's last line starts
	int32 fDataColumn;
	bool fSize;
	bool fCreateTime;
	bool fModifiedTime;
};

struct DataWalk {
	MarkerFiller& filler;
	bool recurse;
	bool includeSymlinks;
};

void FillDirectory(DataWalk& walk, BDirectory& directory)
{
	if (directory.InitCheck() != B_OK)
		return;
	BEntry entry;
	while (directory.GetNextEntry(&entry, false) == B_OK) {
		bool isLink = entry.IsSymLink();
		if (isLink && !walk.includeSymlinks)
			continue;
		walk.filler.Fill(entry);
		if (walk.recurse && !isLink && entry.IsDirectory()) {
			BDirectory subdirectory(&entry);
			FillDirectory(walk, subdirectory);
		}
	}
}

} // namespace

// Fills the data markers of `text` with the size and time columns of the
// entries below `directory`, walked in the same order as the tree pass;
// the data start at byte column dataColumn on every line.
void ListDatas(BDirectory& directory, std::string& text, int32 dataColumn, bool recurse,
	bool includeSymlinks, bool size, bool createtime, bool modifiedtime)
{
	MarkerFiller filler(text, dataColumn, size, createtime, modifiedtime);
	DataWalk walk {filler, recurse, includeSymlinks};
	FillDirectory(walk, directory);
	text = filler.Finish();
}

// Moves the first marker of the text to byte column dataColumn of its
// line by inserting spaces in front of it; nothing when it stands there or
// beyond already.
void MoveBy(std::string& text, int32 dataColumn)
{
	size_t marker = text.find(kDataMarker);
	if (marker == std::string::npos)
		return;
	size_t lineFeed = marker == 0 ? std::string::npos : text.rfind('\n', marker - 1);
	size_t lineStart = lineFeed == std::string::npos ? 0 : lineFeed + 1;
	int32 spaces = dataColumn - static_cast<int32>(marker - lineStart);
	if (spaces > 0)
		text.insert(marker, static_cast<size_t>(spaces), ' ');
}

std::string SizeText(off_t size)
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
	std::string text(digits, end);
	text += unit;
	return text;
}

namespace {

// The C library's time text, as asctime_r writes it ("%.3s %.3s%3d
// %.2d:%.2d:%.2d %d\n"), formatted here for the years of four digits; the
// printf machinery is a good part of the data pass on a large tree.
bool FormatTimeText(const tm& parts, char* buffer)
{
	static constexpr char kDays[] = "SunMonTueWedThuFriSat";
	static constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
	int year = parts.tm_year + 1900;
	if (year < 1000 || year > 9999 || parts.tm_wday < 0 || parts.tm_wday > 6
		|| parts.tm_mon < 0 || parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_mday > 31
		|| parts.tm_hour < 0 || parts.tm_hour > 23 || parts.tm_min < 0 || parts.tm_min > 59
		|| parts.tm_sec < 0 || parts.tm_sec > 60)
		return false;
	auto twoDigits = [](char* at, int value) {
		at[0] = static_cast<char>('0' + value / 10);
		at[1] = static_cast<char>('0' + value % 10);
	};
	memcpy(buffer, kDays + 3 * parts.tm_wday, 3);
	buffer[3] = ' ';
	memcpy(buffer + 4, kMonths + 3 * parts.tm_mon, 3);
	buffer[7] = ' ';
	buffer[8] = parts.tm_mday < 10 ? ' ' : static_cast<char>('0' + parts.tm_mday / 10);
	buffer[9] = static_cast<char>('0' + parts.tm_mday % 10);
	buffer[10] = ' ';
	twoDigits(buffer + 11, parts.tm_hour);
	buffer[13] = ':';
	twoDigits(buffer + 14, parts.tm_min);
	buffer[16] = ':';
	twoDigits(buffer + 17, parts.tm_sec);
	buffer[19] = ' ';
	twoDigits(buffer + 20, year / 100);
	twoDigits(buffer + 22, year % 100);
	buffer[24] = '\n';
	buffer[25] = '\0';
	return true;
}

} // namespace

std::string TimeText(time_t time)
{
	// The reentrant forms: the listing may run beside other threads.
	tm parts {};
	char buffer[64];
	if (localtime_r(&time, &parts) == nullptr)
		return kUnknownTime;
	if (FormatTimeText(parts, buffer))
		return buffer;
	if (asctime_r(&parts, buffer) == nullptr)
		return kUnknownTime;
	return buffer;
}
