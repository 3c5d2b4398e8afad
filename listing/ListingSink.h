#ifndef FOLDTALLY_LISTING_SINK_H
#define FOLDTALLY_LISTING_SINK_H

#include <string>

#include <SupportDefs.h>

// Where a listing's bytes go, in order, a piece at a time.
class ListingSink {
public:
	virtual ~ListingSink();
	virtual status_t Append(const char* data, size_t length) = 0;
	status_t Append(const std::string& text) { return Append(text.data(), text.size()); }
};

// A sink that keeps the bytes.
class StringSink : public ListingSink {
public:
	explicit StringSink(std::string& text);
	status_t Append(const char* data, size_t length) override;

private:
	std::string& fText;
};

#endif
