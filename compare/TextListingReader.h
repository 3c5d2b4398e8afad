#ifndef FOLDTALLY_COMPARE_TEXT_LISTING_READER_H
#define FOLDTALLY_COMPARE_TEXT_LISTING_READER_H

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "Snapshot.h"

// Reads a text listing written by Foldtally, with any of its options, back
// into a snapshot by its line format: the depth from the leading tabs and
// connectors, " (S)" for links, and the data columns when the listing has
// them (the size in its units, SYMLINK, the CT and MT times).
//
// A file is taken for a text listing only when it reads whole as one: each
// line one level deeper than the one before at most, its columns' bars
// where the folders above it draw them, no sibling after a folder's last
// entry, no "/", no blank line, no name longer than a name can be, no path
// twice, and with data columns the same columns on every line, starting
// at the same byte, with times that are real times. Anything else is "not
// a listing".
//
// The text cannot say everything. A name with a line feed spans lines: in a
// listing with data columns the lines without data are joined to the next;
// without them, a line that breaks the tree's structure (a depth that
// jumps, a sibling after a last entry, bars where none are drawn) is
// joined to the one before, and one that leaves a folder before its last
// entry is an entry unless the listing lists links. With data columns, the
// spaces that end a name cannot be told from the padding and are dropped.
// An entry with nothing below it may be a file or an empty folder. Each of
// these is noted once in the snapshot's notes.
class SpillSink;

class TextListingReader {
public:
	// What the listing says of itself goes to `snapshot`, its entries to
	// `sink` (null: the snapshot's), each once the line after it told
	// whether it is a folder.
	explicit TextListingReader(Snapshot& snapshot, EntrySink* sink = nullptr);
	~TextListingReader();

	// False when the line cannot be part of a text listing; Problem() says
	// why.
	bool ReadLine(std::string_view line);
	bool Finish();
	const std::string& Problem() const { return fProblem; }

	// The data part of a line, read from its end.
	struct DataPart {
		size_t column = 0; // where the size column (or the space) starts
		bool sizeColumn = false; // a size text, "?" or SYMLINK
		bool isLink = false;
		bool creation = false;
		bool modification = false;
		bool badTime = false;
	};

private:
	// One entry as far as its lines have been read.
	struct Pending {
		bool present = false;
		int32 depth = 0;
		bool isLast = false; // its connector is "`"
		// Whether each column of its prefix draws a bar.
		std::vector<bool> bars;
		// Tabs before the name that make no connector.
		bool strayPrefix = false;
		int64 line = 0;
		std::string name;
		SnapshotEntry data;
	};
	void Decide(bool hasData);
	bool Read(std::string_view line);
	bool ReadWithData(std::string_view line);
	bool ReadWithoutData(std::string_view line);
	void ParseTree(std::string_view tree, Pending* pending) const;
	bool CheckData(const DataPart& part);
	bool FitsTheTree(const Pending& next, bool strictly) const;
	bool ReadAgainJoiningLoose();
	void Place();
	bool Commit();
	void HandOver();
	bool PutLinesAside();
	bool AsideFailed(status_t status);
	bool Fail(int64 line, const std::string& reason);

	Snapshot& fSnapshot;
	EntrySink& fSink;
	// The entry committed last, handed over once the next one is: its path
	// (the folders' above it first), where each of them ends in it, and its
	// members; how many were handed over.
	bool fHeld = false;
	std::string fHeldPath;
	std::vector<size_t> fPathEnds;
	SnapshotEntry fHeldData;
	int64 fHandedOver = 0;
	// Whether the listing has data columns is decided by its first lines:
	// the first may be part of a name with a line feed.
	bool fDecided = false;
	std::vector<std::string> fUndecided;
	bool fHasData = false;
	bool fNested = false;
	int64 fLine = 0; // the number of the line being read
	// The data columns every line of the listing has, as its first had
	// them; the size column as its first line that is no link had it.
	bool fColumnsKnown = false;
	bool fSizeKnown = false;
	DataPart fColumns;
	Pending fPending;
	// The last entry met: its depth and whether it was its folder's last.
	bool fAnyEntry = false;
	int32 fLastDepth = 0;
	// Whether the entry on the current path at each depth was its folder's
	// last.
	std::vector<bool> fClosed;
	std::string fProblem;
	// Without data columns: the lines read, kept to be read again; how
	// many were taken for entries after a folder that ended without its
	// last entry; and whether such lines are taken for the rest of a name
	// instead.
	std::string fLines;
	std::unique_ptr<SpillSink> fLinesAside;
	size_t fLinesHeld;
	int64 fLooseEntries = 0;
	bool fJoinLoose = false;
	// The prefix of the entry being read; the longest tree part of a line
	// with data, a name's lines all counted.
	size_t fPendingPrefix = 0;
	size_t fLongestTreePart = 0;
};

// The key of a time shown in the ctime form ("Thu Dec 24 19:58:37 2026"):
// yyyymmddhhmmss as a number, which orders and compares as the local times
// do. False for the placeholder or any other text, a day the calendar does
// not have or one whose weekday is not that date's among them.
bool LocalTimeKey(std::string_view text, int64* key);

#endif
