#ifndef FOLDTALLY_TREE_WRITER_H
#define FOLDTALLY_TREE_WRITER_H

#include <functional>
#include <string>

#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingJob.h"

// Where a listing's text goes, in order, a piece at a time.
class ListingSink {
public:
	virtual ~ListingSink();
	virtual status_t Append(const char* data, size_t length) = 0;
};

// A sink that keeps the text.
class StringSink : public ListingSink {
public:
	explicit StringSink(std::string& text);
	status_t Append(const char* data, size_t length) override;

private:
	std::string& fText;
};

// The data columns asked for, and the byte column they start at.
struct DataColumnOptions {
	// End each line with the two data markers "////" instead of the data
	// (the tree text that a separate data pass fills in).
	bool markersOnly = false;
	bool size = false;
	bool createtime = false;
	bool modifiedtime = false;
	int32 dataColumn = 0;

	// Whether any data column is asked for.
	bool AnyData() const { return size || createtime || modifiedtime; }
};

struct TextHooks {
	std::function<bool()> isCanceled;
	std::function<void()> tick;
	std::function<void(const std::string& path, status_t reason)> folderSkipped;
};

// Writes the listing of the tree to `sink`: the text is made in pieces by
// `threads` threads side by side and handed to the sink in order, a few
// pieces ahead at most, so the whole text is never held at once. Counts
// what it wrote. B_OK, B_CANCELED, or the first failure (the sink's).
status_t WriteListedTree(const ListedTree& tree, const DataColumnOptions& options, int32 threads,
	ListingSink& sink, const TextHooks& hooks, ListingCounts* counts);

#endif
