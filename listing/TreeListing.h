#ifndef FOLDTALLY_TREE_LISTING_H
#define FOLDTALLY_TREE_LISTING_H

#include <string>

#include <Directory.h>
#include <Message.h>
#include <SupportDefs.h>

// Field names of the levels record: the tree columns drawn without a bar.
extern const char* const kLevelsCountField; // "number_of_levels_off"
extern const char* const kLevelsField; // "levels_off"

std::string ListFiles(BDirectory& directory, int32& maxWidth, bool recurse, bool includeSymlinks,
	int32 rootLength, BMessage levels, bool markData);
int32 LevelOf(const char* path, int32 rootLength);

#endif
