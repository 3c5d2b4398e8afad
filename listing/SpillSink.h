#ifndef FOLDTALLY_LISTING_SPILL_SINK_H
#define FOLDTALLY_LISTING_SPILL_SINK_H

#include <SpillFile.h>

#include <span>
#include <string>
#include <vector>

#include "ListingSink.h"

// Bytes put aside in a file with no name, to be read back once all are
// written. Small appends are gathered a mebibyte at a time; a large one
// goes to the file as it is. Each append is to end on a line: where one
// ends, every quarter of a mebibyte or so, a part of the text ends
// (PartEnds), so that the parts can be read back and made into lines side
// by side, a few at a time.
class SpillSink : public ListingSink {
public:
	status_t Open() { return fFile.Open(); }

	status_t Append(const char* data, size_t length) override
	{
		status_t status = B_OK;
		if (fBuffer.empty() && length >= kPartBytes) {
			status = fFile.Write(data, length);
			fWritten += length;
		} else {
			fBuffer.append(data, length);
			if (fBuffer.size() >= kBufferBytes)
				status = Flush();
		}
		uint64 end = fWritten + fBuffer.size();
		if (end - PartStart() >= kPartBytes)
			fPartEnds.push_back(end);
		return status;
	}

	status_t Flush()
	{
		status_t status = fFile.Write(fBuffer.data(), fBuffer.size());
		fWritten += fBuffer.size();
		fBuffer.clear();
		return status;
	}

	// Where each part of the bytes written ends, the last at the end; once
	// flushed.
	std::span<const uint64> PartEnds()
	{
		if (fWritten > PartStart())
			fPartEnds.push_back(fWritten);
		return fPartEnds;
	}
	// The bytes written, from the first on, once flushed.
	ssize_t Read(char* data, size_t length) { return fFile.Read(data, length); }
	// `length` bytes from `offset` on, once flushed: the count read, or
	// negative, why not.
	ssize_t ReadAt(char* data, size_t length, uint64 offset)
	{
		return fFile.ReadAt(data, length, static_cast<off_t>(offset));
	}

private:
	static constexpr size_t kBufferBytes = 1024 * 1024;
	static constexpr size_t kPartBytes = 256 * 1024;

	uint64 PartStart() const { return fPartEnds.empty() ? 0 : fPartEnds.back(); }

	BPrivate::SpillFile fFile;
	std::string fBuffer;
	uint64 fWritten = 0;
	std::vector<uint64> fPartEnds;
};

#endif
