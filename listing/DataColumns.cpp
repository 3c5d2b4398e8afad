/*
 * Renders a single time through LocalTime, then adds the line feed itself.
 */
#include "DataColumns.h"

#include "LocalTime.h"

std::string TimeText(time_t time)
{
	std::string text;
	LocalTime::AppendWithoutCache(text, time);
	text += '\n';
	return text;
}
