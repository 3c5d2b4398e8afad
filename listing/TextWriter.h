#ifndef FOLDTALLY_TEXT_WRITER_H
#define FOLDTALLY_TEXT_WRITER_H

// The text listing: one line per entry, the tree drawn with tabs, "|", "`"
// and "--", links marked " (S)", and the data columns aligned at one byte
// column. The one home of the listing's drawing and of the widths that
// follow from it.

#include <functional>
#include <memory>
#include <span>

#include <SupportDefs.h>

#include "ListedTree.h"
#include "ListingForm.h"
#include "ListingSettings.h"
#include "ListingSink.h"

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

// The text form with data columns written in two steps, so that it goes
// along with the walk: first each line with a NUL where its data column is
// to start (no name holds a NUL), its data after it, the longest line
// counted as they come; then, once all are written, WriteWithDataColumn puts
// each line's data at the column. The bytes are those of MakeTextForm.
class SpilledTextForm : public ListingForm {
public:
	// The data column, once all the lines are made.
	virtual int32 DataColumn() const = 0;
};

std::unique_ptr<SpilledTextForm> MakeSpilledTextForm(const TextSettings& settings);

// Copies the lines of a spilled text into `sink`, each with its data at
// `dataColumn`. The text comes in parts, each of whole lines, part k ending
// at byte partEnds[k]; `readAt(buffer, size, offset)` reads size bytes from
// offset (the count read, or a negative status). The parts are made by up
// to `threads` threads side by side and written in turn, a few at a time in
// memory. B_OK, B_CANCELED once `cancel` (which may be null) is, or the
// first failure.
status_t WriteWithDataColumn(const std::function<ssize_t(char*, size_t, uint64)>& readAt,
	std::span<const uint64> partEnds, int32 dataColumn, ListingSink& sink,
	const CancelToken* cancel, int32 threads);

#endif
