/*
 * Appends a listing's bytes to a string or a stdio stream.
 */
#include "ListingSink.h"

#include <cerrno>

#include <Errors.h>

#include "StreamSink.h"

ListingSink::~ListingSink() = default;

StringSink::StringSink(std::string& text) :
	fText(text)
{
}

status_t StringSink::Append(const char* data, size_t length)
{
	fText.append(data, length);
	return B_OK;
}

status_t StreamSink::Append(const char* data, size_t length)
{
	if (length == 0)
		return B_OK;
	// Cleared first, so a short write cannot report an earlier call's error.
	errno = 0;
	if (fwrite(data, 1, length, fStream) != length)
		return BPrivate::LastErrorStatus();
	return B_OK;
}
