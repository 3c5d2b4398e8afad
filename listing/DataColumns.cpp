#include "DataColumns.h"

#include "ListingLines.h"
#include "LocalTime.h"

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
