#include "DataColumns.h"

#include <Entry.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>

#include "ListingLines.h"
#include "LocalTime.h"
#include "TreeWalk.h"
#include "Workers.h"

const char* const kDataMarker = "//";

namespace {

constexpr size_t kMarkerLength = 2;

// Fills the data markers of a tree text front to back, a line's pair with
// the data of the entry that the listing's order puts there. The text
// before each marker is copied once into the result, so the pass is linear
// in the size of the text.
class MarkerFiller {
public:
	MarkerFiller(const std::string& source, int32 dataColumn, bool size, bool createtime,
		bool modifiedtime) :
		fSource(source),
		fDataColumn(dataColumn),
		fSize(size),
		fCreateTime(createtime),
		fModifiedTime(modifiedtime)
	{
		if (createtime || modifiedtime)
			fLocalTime.emplace();
		size_t lines = static_cast<size_t>(std::count(source.begin(), source.end(), '\n'));
		size_t perLine = static_cast<size_t>(std::max<int32>(dataColumn, 0)) + 24
			+ (createtime ? 32 : 0) + (modifiedtime ? 32 : 0);
		fResult.reserve(source.size() + lines * perLine);
	}

	// Fills the next line's markers; nothing when no marker is left (the
	// tree grew since the tree text was made).
	void Fill(const ListedEntry& entry)
	{
		if (!CopyToNextMarker())
			return;
		MoveBy(fResult, fLineStart, fDataColumn);
		AppendSizeColumn(fResult, entry, fSize);
		if (!CopyToNextMarker())
			return;
		AppendTimeColumns(fResult, entry, fCreateTime, fModifiedTime,
			fLocalTime ? &*fLocalTime : nullptr);
	}

	// Fills markers that no entry claimed (the tree shrank) with empty
	// columns, so that every line stays whole, and hands back the text.
	std::string Finish()
	{
		while (CopyToNextMarker()) {
			MoveBy(fResult, fLineStart, fDataColumn);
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

	const std::string& fSource;
	std::string fResult;
	size_t fRead = 0;
	size_t fLineStart = 0; // where the result's last line starts
	int32 fDataColumn;
	bool fSize;
	bool fCreateTime;
	bool fModifiedTime;
	// Only when a time is shown: making one fills a table of a mebibyte.
	std::optional<LocalTime> fLocalTime;
};

} // namespace

// Fills the data markers of `text` with the size and time columns of the
// entries below `directory`, read anew in the listing's order; the data
// start at byte column dataColumn on every line.
void ListDatas(BDirectory& directory, std::string& text, int32 dataColumn, bool recurse,
	bool includeSymlinks, bool size, bool createtime, bool modifiedtime)
{
	BEntry entry;
	if (directory.InitCheck() != B_OK || directory.GetEntry(&entry) != B_OK)
		return;
	WalkSettings settings;
	settings.recurse = recurse;
	settings.includeSymlinks = includeSymlinks;
	settings.lookAtEntries = true;
	settings.markData = true;
	TreeWalk walk(settings, nullptr);
	if (walk.Run(entry, DefaultWorkerCount(), nullptr) != B_OK)
		return;

	MarkerFiller filler(text, dataColumn, size, createtime, modifiedtime);
	ForEachListedEntry(walk.Tree(),
		[&](const ListedFolder&, const ListedEntry& listed) { filler.Fill(listed); });
	text = filler.Finish();
}

std::string SizeText(off_t size)
{
	std::string text;
	AppendSizeText(text, size);
	return text;
}

std::string TimeText(time_t time)
{
	std::string text;
	LocalTime::AppendWithoutCache(text, time);
	text += '\n';
	return text;
}

std::string GroupedNumber(int64 value)
{
	char digits[32];
	snprintf(digits, sizeof(digits), "%" PRId64, value);
	std::string grouped;
	size_t length = strlen(digits);
	for (size_t i = 0; i < length; i++) {
		if (i > 0 && (length - i) % 3 == 0 && digits[i - 1] != '-')
			grouped += ',';
		grouped += digits[i];
	}
	return grouped;
}
