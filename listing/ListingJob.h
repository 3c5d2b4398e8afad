#ifndef FOLDTALLY_LISTING_JOB_H
#define FOLDTALLY_LISTING_JOB_H

#include <string>

#include <Entry.h>
#include <SupportDefs.h>

struct ListingOptions {
	bool subdirs = true;
	bool symlinks = false;
	bool show = true;
	bool size = false;
	bool createtime = false;
	bool modifiedtime = false;
};

// The path of the text editor that a finished listing is opened in.
extern const char* const kTextEditorPath;	// "/boot/apps/StyledEdit"

// The listing text of the directory `entry` for these options.
std::string BuildListing(const BEntry& entry, const ListingOptions& options);

// Writes the listing of `entry` to `outputPath` and, when options.show is
// set and the file was written, opens it in the text editor. B_OK only when
// every byte reached the file and it closed cleanly.
status_t WriteListing(const BEntry& entry, const char* outputPath, const ListingOptions& options);

#endif
