#ifndef FOLDTALLY_TESTS_LISTING_CALLS_H
#define FOLDTALLY_TESTS_LISTING_CALLS_H

// Short ways to run the tree and data passes on a folder by its path, the
// way the listing job calls them.

#include <cstring>
#include <string>

#include <Directory.h>
#include <Entry.h>
#include <Message.h>
#include <Path.h>

#include "DataColumns.h"
#include "ListingJob.h"
#include "TreeListing.h"

namespace fixture {

inline BMessage EmptyLevels()
{
	BMessage levels;
	levels.AddInt32("number_of_levels_off", 0);
	return levels;
}

// The root length the job uses: the length of the absolute path, except for
// "/", whose entries are to be at depth 0 like those of any other folder.
inline int32 RootLengthOf(const std::string& path)
{
	return path == "/" ? 0 : static_cast<int32>(path.size());
}

inline std::string TreePass(const std::string& path, int32& maxWidth, bool recurse,
	bool includeSymlinks, bool markData)
{
	BEntry entry(path.c_str());
	BDirectory directory(&entry);
	return ListFiles(directory, maxWidth, recurse, includeSymlinks, RootLengthOf(path),
		EmptyLevels(), markData);
}

inline void DataPass(const std::string& path, std::string& text, int32 dataColumn, bool recurse,
	bool includeSymlinks, bool size, bool createtime, bool modifiedtime)
{
	BEntry entry(path.c_str());
	BDirectory directory(&entry);
	ListDatas(directory, text, dataColumn, recurse, includeSymlinks, size, createtime,
		modifiedtime);
}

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
