#ifndef FOLDTALLY_DATA_COLUMNS_H
#define FOLDTALLY_DATA_COLUMNS_H

// The time column's text, one value at a time, for whoever shows a time the
// way the listing does.

#include <ctime>
#include <string>

#include <SupportDefs.h>

// The C library's local-time text of 24 characters and a line feed; a
// placeholder of the same shape when the time cannot be rendered.
std::string TimeText(time_t time);

#endif
