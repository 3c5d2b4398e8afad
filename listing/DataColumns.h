#ifndef FOLDTALLY_DATA_COLUMNS_H
#define FOLDTALLY_DATA_COLUMNS_H

// The texts of the data columns, one value at a time, for whoever shows a
// size or a time the way the listing does.

#include <ctime>
#include <string>

#include <SupportDefs.h>

// "1 Ko", "1000 octets", "3 Mo": the size column's text for a size in bytes.
std::string SizeText(off_t size);
// The C library's local-time text of 24 characters and a line feed; a
// placeholder of the same shape when the time cannot be rendered.
std::string TimeText(time_t time);

#endif
