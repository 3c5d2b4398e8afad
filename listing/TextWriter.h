#ifndef FOLDTALLY_TEXT_WRITER_H
#define FOLDTALLY_TEXT_WRITER_H

// The text listing: one line per entry, the tree drawn with tabs, "|", "`"
// and "--", links marked " (S)", and the data columns aligned at one byte
// column. The one home of the listing's drawing and of the widths that
// follow from it.

#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingSettings.h"
#include "OrderedWriter.h"

struct TextSettings {
	bool size = false;
	bool createtime = false;
	bool modifiedtime = false;
	// A folder's size column shows its total (ListedFolder::totalSize).
	bool du = false;

	// Whether any data column is asked for.
	bool AnyData() const { return size || createtime || modifiedtime; }
};

// Writes the text listing of the tree; the tree's entries must have been
// looked at when a data column is asked for. B_OK, B_CANCELED, or the first
// failure.
status_t WriteText(const ListedTree& tree, const TextSettings& settings, int32 threads,
	ListingSink& sink, const WriterHooks& hooks, ListingCounts* counts);

#endif
