#ifndef FOLDTALLY_DATA_COLUMNS_H
#define FOLDTALLY_DATA_COLUMNS_H

#include <ctime>
#include <string>

#include <Directory.h>
#include <SupportDefs.h>

// The two data markers that end each line of the tree text when data are
// wanted: the first is replaced by the size column, the second by the times.
extern const char* const kDataMarker; // "//"

void ListDatas(BDirectory& directory, std::string& text, int32 dataColumn, bool recurse,
	bool includeSymlinks, bool size, bool createtime, bool modifiedtime);

// "1 Ko", "1000 octets", "3 Mo": the size column's text for a size in bytes.
std::string SizeText(off_t size);
// The C library's local-time text of 24 characters and a line feed; a
// placeholder of the same shape when the time cannot be rendered.
std::string TimeText(time_t time);
// 1234567 as "1,234,567", for counts shown to the user.
std::string GroupedNumber(int64 value);

#endif
