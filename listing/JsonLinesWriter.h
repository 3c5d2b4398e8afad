#ifndef FOLDTALLY_JSON_LINES_WRITER_H
#define FOLDTALLY_JSON_LINES_WRITER_H

// The JSON Lines form: a header object, one object per entry listed, in the
// listing's order, and a summary; one object a line, never split (see
// docs/jsonl.md).

#include <memory>
#include <string>

#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingSettings.h"
#include "ListingForm.h"

struct JsonLinesSettings {
	// The root as the user gave it, for the header ("" for the resolved
	// path).
	std::string rootAsGiven;
	// The options, for the header; with du, folders carry their totals.
	ListingOptions options;
	// When the listing began, in nanoseconds since the epoch.
	int64 startNs = 0;
};

// The tree as JSON Lines. The tree's entries must carry their details (and
// link targets); the summary tells what was written.
std::unique_ptr<ListingForm> MakeJsonLinesForm(const ListedTree& tree,
	const JsonLinesSettings& settings);

#endif
