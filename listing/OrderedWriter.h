#ifndef FOLDTALLY_ORDERED_WRITER_H
#define FOLDTALLY_ORDERED_WRITER_H

// A form written whole once the walk is done: the listing's records cut, in
// the listing's order, into pieces of consecutive entries; the pieces made
// into bytes by a few threads side by side and handed to the sink in order,
// a few pieces ahead at most, so that the whole output is never held at
// once.

#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingForm.h"
#include "ListingOrder.h"
#include "ListingSettings.h"
#include "ListingSink.h"

// Writes the form's head, its records and its tail, counts what it wrote
// into `counts` (which may be null) and reports the folders that were
// skipped through the hooks, in the listing's order. B_OK, B_CANCELED, or
// the first failure (the sink's, or memory); the tail is written only when
// all the rest was.
status_t WriteForm(const ListedTree& tree, const ListingForm& form, int32 threads,
	ListingSink& sink, const WriterHooks& hooks, ListingCounts* counts);

#endif
