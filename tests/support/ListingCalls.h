#ifndef FOLDTALLY_TESTS_LISTING_CALLS_H
#define FOLDTALLY_TESTS_LISTING_CALLS_H

// Short ways to make a listing of a folder by its path, on the path the
// fronts take: the options as the window or the command line set them, the
// whole text built by the job.

#include <string>

#include <Entry.h>
#include <SupportDefs.h>

#include "DataColumns.h"
#include "ListingJob.h"

namespace fixture {

inline ListingOptions Options(bool subdirs, bool symlinks, bool size = false,
	bool createtime = false, bool modifiedtime = false, bool show = false)
{
	ListingOptions options;
	options.subdirs = subdirs;
	options.symlinks = symlinks;
	options.show = show;
	options.size = size;
	options.createtime = createtime;
	options.modifiedtime = modifiedtime;
	return options;
}

// With subdirectories (and links, unless told), in the JSON Lines form.
inline ListingOptions JsonOptions(bool symlinks = true)
{
	ListingOptions options = Options(true, symlinks);
	options.format = ListingFormat::kJsonLines;
	return options;
}

inline std::string Listing(const std::string& path, const ListingOptions& options)
{
	BEntry entry(path.c_str());
	return BuildListing(entry, options);
}

// A job whose progress nobody watches: on one thread, it writes the forms
// that can along with its walk, reusing the memory of what it wrote.
class UnwatchedMonitor : public ListingMonitor {
public:
	explicit UnwatchedMonitor(int32 threads) :
		ListingMonitor(threads)
	{
	}
	bool ShowsProgress() const override { return false; }
};

// The size column's text, as the listing's manual gives it: decimal units,
// the quotient truncated, a unit taken only above 1000 of the one below:
// "1000 octets", "1 Ko", "1000 Ko", "1 Mo".
inline std::string SizeText(int64 size)
{
	if (size > 1000000)
		return std::to_string(size / 1000000) + " Mo";
	if (size > 1000)
		return std::to_string(size / 1000) + " Ko";
	return std::to_string(size) + " octets";
}

} // namespace fixture

#endif
