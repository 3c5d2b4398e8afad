/*
 * Hands each appended piece straight to an output file held by reference, which must outlive the
 * sink, and returns the write's status.
 */
#ifndef FOLDTALLY_LISTING_FILE_SINK_H
#define FOLDTALLY_LISTING_FILE_SINK_H

#include <OutputFile.h>

#include "ListingSink.h"

// The listing's text into its output file.
class FileSink : public ListingSink {
public:
	explicit FileSink(BPrivate::OutputFile& file) :
		fFile(file)
	{
	}

	status_t Append(const char* data, size_t length) override { return fFile.Write(data, length); }

private:
	BPrivate::OutputFile& fFile;
};

#endif
