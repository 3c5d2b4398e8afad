#ifndef FOLDTALLY_TESTS_LISTING_CALLS_H
#define FOLDTALLY_TESTS_LISTING_CALLS_H

// Short ways to make a listing of a folder by its path, on the path the
// fronts take: the options as the window or the command line set them, the
// whole text built by the job.

#include <string>

#include <Entry.h>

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

inline std::string Listing(const std::string& path, const ListingOptions& options)
{
	BEntry entry(path.c_str());
	return BuildListing(entry, options);
}

} // namespace fixture

#endif
