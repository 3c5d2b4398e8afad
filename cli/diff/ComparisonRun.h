#ifndef FOLDTALLY_DIFF_COMPARISON_RUN_H
#define FOLDTALLY_DIFF_COMPARISON_RUN_H

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Comparison.h"
#include "DiffCommandLine.h"
#include "EntryRuns.h"
#include "Snapshot.h"

// The steps that the command line and the desktop share.

struct Sides {
	std::unique_ptr<SideEntries> before;
	std::unique_ptr<SideEntries> after;
};

// Reads both sides at once, each on a thread of its own; two folders share
// the listing threads. False with the message (naming the side) when one
// cannot be read.
bool ReadSides(const DiffCommandLine& line, Sides* sides, std::string* problem);
// Once compared: false with the message when a side proved no listing as
// its entries were gone through (a path there twice, one without its
// folder), the old side's first.
bool CheckSides(const Sides& sides, const DiffCommandLine& line, std::string* problem);

// Writes the comparison in the form the line asks for. False when a byte
// could not be written.
bool WriteComparison(const DiffCommandLine& line, const Comparison& comparison, FILE* stream,
	bool color);
// Hands bytes on; says whether they went.
using ByteWriter = std::function<bool(std::string_view bytes)>;

// The same through `write`; after the first write that failed, nothing more
// is written.
bool WriteComparison(const DiffCommandLine& line, const Comparison& comparison,
	const ByteWriter& write, bool color);

// Writes what `make` hands to its writer to the file at `path` as a listing
// is written: all of it, or, when a write fails or the program is
// interrupted by SIGINT, SIGTERM or SIGHUP, nothing (a file that was there
// gets its old bytes back; see BPrivate::OutputFile). Interrupted, the
// program then ends by that signal.
status_t WriteFileWhole(const std::string& path,
	const std::function<void(const ByteWriter&)>& make);

#endif
