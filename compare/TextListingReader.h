#ifndef FOLDTALLY_COMPARE_TEXT_LISTING_READER_H
#define FOLDTALLY_COMPARE_TEXT_LISTING_READER_H

#include <string>
#include <string_view>
#include <vector>

#include "Snapshot.h"

// Reads a text listing written by Foldtally, with any of its options, back
// into a snapshot by its line format: the depth from the leading tabs and
// connectors, " (S)" for links, and the data columns when the listing has
// them (the size in its units, SYMLINK, the CT and MT times).
//
// The text cannot say everything. A name with a line feed spans lines: in a
// listing with data columns the lines without data are joined to the next;
// without them, a line that breaks the tree's structure (a folder whose
// last entry never came, a depth that jumps) is joined to the one before.
// With data columns, the spaces that end a name cannot be told from the
// padding and are dropped. An entry with nothing below it may be a file or
// an empty folder. Each of these is noted once in the snapshot's notes.
class TextListingReader {
public:
	explicit TextListingReader(Snapshot& snapshot);

	void ReadLine(std::string_view line);
	void Finish();

private:
	// One entry as far as its lines have been read.
	struct Pending {
		bool present = false;
		int32 depth = 0;
		bool isLast = false; // its connector is "`"
		std::string name;
		SnapshotEntry data;
	};

	void Decide(bool hasData);
	void Read(std::string_view line);
	bool ParseLine(std::string_view line, Pending* pending) const;
	bool FitsTheTree(const Pending& pending) const;
	void Commit();

	Snapshot& fSnapshot;
	// Whether the listing has data columns is decided by its first lines:
	// the first may be part of a name with a line feed.
	bool fDecided = false;
	std::vector<std::string> fUndecided;
	bool fHasData = false;
	bool fNested = false;
	Pending fPending;
	// The names of the folders above the next entry, and their entries'
	// places in the snapshot, by depth.
	std::vector<std::string> fNames;
	std::vector<size_t> fIndices;
	// Whether the last entry met at each depth was its folder's last.
	std::vector<bool> fClosed;
	std::string fPath;
};

// The key of a time shown in the ctime form ("Thu Dec 24 19:58:37 2026"):
// yyyymmddhhmmss as a number, which orders and compares as the local times
// do. False for the placeholder or any other text.
bool LocalTimeKey(std::string_view text, int64* key);

#endif
