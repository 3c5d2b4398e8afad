#ifndef FOLDTALLY_LISTING_STREAM_SINK_H
#define FOLDTALLY_LISTING_STREAM_SINK_H

#include <cstdio>

#include "ListingSink.h"

// The listing's text into an open stream (standard output). Every byte
// reaches the stream, or the status says why not; a short write that
// leaves no error number is still a failure.
class StreamSink : public ListingSink {
public:
	explicit StreamSink(FILE* stream) :
		fStream(stream)
	{
	}

	status_t Append(const char* data, size_t length) override;

private:
	FILE* fStream;
};

#endif
