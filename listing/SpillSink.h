#ifndef FOLDTALLY_LISTING_SPILL_SINK_H
#define FOLDTALLY_LISTING_SPILL_SINK_H

#include <SpillFile.h>

#include <string>

#include "ListingSink.h"

// Bytes put aside in a file with no name, a mebibyte at a time, to be read
// back once all are written.
class SpillSink : public ListingSink {
public:
	status_t Open() { return fFile.Open(); }

	status_t Append(const char* data, size_t length) override
	{
		fBuffer.append(data, length);
		return fBuffer.size() >= kBufferBytes ? Flush() : B_OK;
	}

	status_t Flush()
	{
		status_t status = fFile.Write(fBuffer.data(), fBuffer.size());
		fBuffer.clear();
		return status;
	}

	// The bytes written, from the first, once flushed.
	ssize_t Read(char* data, size_t length) { return fFile.Read(data, length); }

private:
	static constexpr size_t kBufferBytes = 1024 * 1024;

	BPrivate::SpillFile fFile;
	std::string fBuffer;
};

#endif
