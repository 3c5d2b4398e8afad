#ifndef FOLDTALLY_COMPARE_JSON_LINES_READER_H
#define FOLDTALLY_COMPARE_JSON_LINES_READER_H

#include <string>
#include <string_view>

#include "Snapshot.h"

// Reads a listing in the JSON Lines form (foldtally-list --format=jsonl)
// into a snapshot, one line at a time: a header, one record per entry, a
// summary. Only the members a comparison needs are kept; members it does
// not know are passed over, so that a later form with more still reads.
class JsonLinesReader {
public:
	// What the listing says of itself goes to `snapshot`, its entries to
	// `sink` (null: the snapshot's).
	explicit JsonLinesReader(Snapshot& snapshot, EntrySink* sink = nullptr);
	// A reader of a later part of a listing whose header another reader
	// read; its lines are counted from 1 until SetFirstLine() says where the
	// part starts.
	struct Continuing {};
	JsonLinesReader(Snapshot& snapshot, Continuing, EntrySink* sink = nullptr);

	// False when the line is not such a record; Problem() says why.
	bool ReadLine(std::string_view line);
	// False when the listing ended before its summary (a listing that failed
	// or was canceled writes none) or held no header.
	bool Finish();
	std::string Problem() const;
	void SetFirstLine(int64 line) { fFirstLine = line; }
	bool SummarySeen() const { return fSummarySeen; }
	// The number of the last line read.
	int64 Line() const { return fLine; }

private:
	bool Fail(const std::string& reason);
	void NoteLaterVersion(std::string_view version);

	Snapshot& fSnapshot;
	EntrySink& fSink;
	int64 fLine = 0;
	int64 fFirstLine = 1;
	int64 fProblemLine = 0;
	bool fHeaderSeen = false;
	bool fSummarySeen = false;
	std::string fProblem;
	// Scratch, kept to spare allocations per line.
	std::string fPath;
	std::string fTarget;
	std::string fDecoded;
};

// Whether a file that starts with these bytes is in the JSON Lines form.
bool LooksLikeJsonLines(std::string_view start);

#endif
