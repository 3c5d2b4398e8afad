/*
 * Renders a single size or time as a string.
 */
#include "DataColumns.h"

#include "ListingLines.h"
#include "LocalTime.h"

std::string SizeText(off_t size)
{
	char text[32];
	// PutSizeText's result bounds the string, so no terminator is needed.
	return std::string(text, PutSizeText(text, size));
}

std::string TimeText(time_t time)
{
	std::string text;
	LocalTime::AppendWithoutCache(text, time);
	text += '\n';
	return text;
}
