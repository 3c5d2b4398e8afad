#ifndef FOLDTALLY_COMPARE_CHANGE_TREE_H
#define FOLDTALLY_COMPARE_CHANGE_TREE_H

#include <string>

#include "ChangeOutputs.h"
#include "Comparison.h"

struct ChangeTreeOptions {
	// Mark the lines with the terminal's colours (SGR sequences).
	bool color = false;
};

// The comparison for people: only the changed parts of the tree, drawn as
// the listing draws a tree (tabs, "|", "`" and "--"), each line starting
// with its mark, "A" added, "D" removed, "M" changed (with old → new size,
// type, time or target), "R" moved (with the old path), and a blank mark for
// the folders on the way, which show the size change of what lies below
// them when sizes are known. Last, a summary line with the counts of each
// kind and the total size change.
// Stops at a flush that fails, and returns false (see OutputFlush).
bool WriteChangeTree(const Comparison& comparison, const ChangeTreeOptions& options,
	std::string& out, const OutputFlush& flush);

// "3 added, 1 removed, 2 changed, 1 moved; size +1,234 octets", or "no
// differences".
std::string SummaryLine(const ChangeCounts& counts);

#endif
