#ifndef FOLDTALLY_DIFF_COMPARISON_RUN_H
#define FOLDTALLY_DIFF_COMPARISON_RUN_H

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "Comparison.h"
#include "DiffCommandLine.h"
#include "Snapshot.h"

// The steps that the command line and the desktop share.

struct Sides {
	Snapshot before;
	Snapshot after;
};

// Reads both sides at once, each on a thread of its own; two folders share
// the listing threads. False with the message (naming the side) when one
// cannot be read.
bool ReadSides(const DiffCommandLine& line, Sides* sides, std::string* problem);

// Writes the comparison in the form the line asks for. False when a byte
// could not be written.
bool WriteComparison(const DiffCommandLine& line, const Comparison& comparison, FILE* stream,
	bool color);
// The same through `write`, which hands the bytes on and says whether they
// went; after the first that did not, nothing more is written.
bool WriteComparison(const DiffCommandLine& line, const Comparison& comparison,
	const std::function<bool(std::string_view bytes)>& write, bool color);

#endif
