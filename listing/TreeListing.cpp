#include "TreeListing.h"

#include <Entry.h>
#include <Path.h>

#include <cstring>
#include <vector>

const char* const kLevelsCountField = "number_of_levels_off";
const char* const kLevelsField = "levels_off";

namespace {

// What stays the same through the whole walk. Every directory's lines are
// appended to one text, so a deep tree's lines are copied once, not once
// per level above them.
struct TreeWalk {
	std::string& text;
	int32& maxWidth;
	bool recurse;
	bool includeSymlinks;
	int32 rootLength;
	bool markData;
};

// Which of the columns 0 to depth - 2 the levels record turns off. A table
// answers for every column in one step, where searching the values for each
// column of each line would grow with the square of the depth.
std::vector<bool> ColumnsOff(int32 depth, const std::vector<int32>& levelsOff)
{
	std::vector<bool> off(static_cast<size_t>(std::max<int32>(depth - 1, 0)), false);
	for (int32 column : levelsOff) {
		if (column >= 0 && column < depth - 1)
			off[static_cast<size_t>(column)] = true;
	}
	return off;
}

// A line's prefix: for each column above the entry a tab, followed by a bar
// unless the column is off, then a tab and the entry's own connector.
void AppendPrefix(std::string& text, const std::vector<bool>& columnsOff, bool isLast)
{
	for (bool off : columnsOff) {
		text += '\t';
		if (!off)
			text += '|';
	}
	text += '\t';
	text += isLast ? "`--" : "|--";
}

void ListDirectory(TreeWalk& walk, BDirectory& directory, BMessage& levels)
{
	int32 levelsCount = 0;
	levels.FindInt32(kLevelsCountField, &levelsCount);
	std::vector<int32> levelsOff;
	levelsOff.reserve(static_cast<size_t>(std::max<int32>(levelsCount, 0)));
	for (int32 i = 0; i < levelsCount; i++) {
		int32 value = 0;
		levels.FindInt32(kLevelsField, i, &value);
		levelsOff.push_back(value);
	}

	if (directory.InitCheck() != B_OK)
		return;

	int32 remaining = directory.CountEntries();
	bool depthKnown = false;
	int32 depth = 0;
	std::vector<bool> columnsOff;
	BEntry entry;
	char name[B_FILE_NAME_LENGTH];

	while (directory.GetNextEntry(&entry, false) == B_OK) {
		bool isLink = entry.IsSymLink();
		if (isLink && !walk.includeSymlinks) {
			remaining--;
			continue;
		}
		if (!depthKnown) {
			// Every entry of a directory lies at the same depth.
			BPath path;
			entry.GetPath(&path);
			depth = path.Path() != nullptr ? LevelOf(path.Path(), walk.rootLength) : 0;
			columnsOff = ColumnsOff(depth, levelsOff);
			depthKnown = true;
			// Only the table is needed from here on; a deep tree keeps one
			// per level, so the values are given back before descending.
			std::vector<int32>().swap(levelsOff);
		}
		bool isLast = remaining == 1;
		entry.GetName(name);

		size_t lineStart = walk.text.size();
		if (depth >= 1)
			AppendPrefix(walk.text, columnsOff, isLast);
		walk.text += name;
		if (isLink)
			walk.text += " (S)";
		if (walk.markData)
			walk.text += "////";
		walk.text += '\n';
		int32 length = static_cast<int32>(walk.text.size() - lineStart);
		if (length > walk.maxWidth)
			walk.maxWidth = length;

		if (walk.recurse && !isLink && entry.IsDirectory()) {
			BDirectory subdirectory(&entry);
			if (isLast) {
				levels.RemoveData(kLevelsCountField, 0);
				levels.AddInt32(kLevelsCountField, levelsCount + 1);
				levels.AddInt32(kLevelsField, depth - 1);
			}
			BMessage levelsCopy(levels);
			ListDirectory(walk, subdirectory, levelsCopy);
		}
		remaining--;
	}
}

} // namespace

// The tree text of `directory` and, when recurse is set, of everything
// below it: one line per entry in the directory's own order. maxWidth is
// raised to the longest line met, counted in bytes with its line feed.
std::string ListFiles(BDirectory& directory, int32& maxWidth, bool recurse,
	bool includeSymlinks, int32 rootLength, BMessage levels, bool markData)
{
	std::string text;
	TreeWalk walk {text, maxWidth, recurse, includeSymlinks, rootLength, markData};
	ListDirectory(walk, directory, levels);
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

bool IsLevelOff(int32 column, const int32* values, int32 count)
{
	for (int32 i = 0; i < count; i++) {
		if (values[i] == column)
			return true;
	}
	return false;
}
