#include "TreeListing.h"

#include <Entry.h>
#include <Path.h>

#include <cstring>
#include <vector>

#include "TreeWriter.h"
#include "TreeWalk.h"
#include "Workers.h"

const char* const kLevelsCountField = "number_of_levels_off";
const char* const kLevelsField = "levels_off";

// The tree text of `directory` and, when recurse is set, of everything
// below it: one line per entry in the directory's own order, ending with
// the data markers when markData is set. maxWidth is raised to the longest
// line met, counted in bytes with its line feed. The columns that `levels`
// names stay without a bar all through the text.
std::string ListFiles(BDirectory& directory, int32& maxWidth, bool recurse, bool includeSymlinks,
	int32 rootLength, BMessage levels, bool markData)
{
	std::string text;
	BEntry entry;
	BPath path;
	if (directory.InitCheck() != B_OK || directory.GetEntry(&entry) != B_OK
		|| entry.GetPath(&path) != B_OK)
		return text;

	WalkSettings settings;
	settings.recurse = recurse;
	settings.includeSymlinks = includeSymlinks;
	settings.markData = markData;
	// Every entry of the directory lies at the depth of a name right below
	// it.
	std::string firstEntry = strcmp(path.Path(), "/") == 0 ? "" : path.Path();
	settings.rootDepth = LevelOf((firstEntry + "/x").c_str(), rootLength);
	int32 levelsCount = 0;
	levels.FindInt32(kLevelsCountField, &levelsCount);
	for (int32 i = 0; i < levelsCount; i++) {
		int32 column = 0;
		if (levels.FindInt32(kLevelsField, i, &column) == B_OK)
			settings.columnsOff.push_back(column);
	}

	TreeWalk walk(settings, nullptr);
	if (walk.Run(entry, DefaultWorkerCount(), nullptr) != B_OK)
		return text;
	if (walk.Tree().longestLine > maxWidth)
		maxWidth = walk.Tree().longestLine;

	DataColumnOptions options;
	options.markersOnly = markData;
	StringSink sink(text);
	WriteListedTree(walk.Tree(), options, DefaultWorkerCount(), sink, TextHooks(), nullptr);
	return text;
}

// The depth of an entry below the listed directory, from its absolute
// path: 0 for an entry directly inside it.
int32 LevelOf(const char* path, int32 rootLength)
{
	if (path == nullptr)
		return -1;
	size_t length = strlen(path);
	size_t start = rootLength > 0 ? static_cast<size_t>(rootLength) : 0;
	int32 slashes = 0;
	for (size_t i = start; i < length; i++) {
		if (path[i] == '/')
			slashes++;
	}
	return slashes - 1;
}
