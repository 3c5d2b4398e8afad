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

// The tree as JSON Lines. The tree's entries must carry their details (and
// link targets); the summary tells what was written. With du in the
// options, folders carry their totals.
std::unique_ptr<ListingForm> MakeJsonLinesForm(const ListedTree& tree,
	const ListingHeader& settings);

#endif
