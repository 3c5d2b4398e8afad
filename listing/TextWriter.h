#ifndef FOLDTALLY_TEXT_WRITER_H
#define FOLDTALLY_TEXT_WRITER_H

// The text listing: one line per entry, the tree drawn with tabs, "|", "`"
// and "--", links marked " (S)", and the data columns aligned at one byte
// column. The one home of the listing's drawing and of the widths that
// follow from it.

#include <memory>

#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingForm.h"

struct TextSettings {
	bool size = false;
	bool createtime = false;
	bool modifiedtime = false;
	// A folder's size column shows its total (ListedFolder::totalSize).
	bool du = false;

	// Whether any data column is asked for.
	bool AnyData() const { return size || createtime || modifiedtime; }
};

// The text form of the tree. With a data column, the column lies after the
// longest line of the listing: the tree must then be walked whole, and its
// entries looked at, before the form is made. Without one, the form may be
// made before the walk and written along with it.
std::unique_ptr<ListingForm> MakeTextForm(const ListedTree& tree, const TextSettings& settings);

#endif
