#ifndef FOLDTALLY_PROGRESS_LINE_H
#define FOLDTALLY_PROGRESS_LINE_H

#include <string>

#include "ListingJob.h"

// One line on standard error that tells how far a listing is, written over
// itself and erased at the end, so that nothing of it stays in the
// terminal's text.
class ProgressLine {
public:
	void Enable(bool enabled, int32 columns);
	void Show(const ListingProgress& progress);
	// Takes the line away (before another message), and puts it back.
	void Erase();
	void Redraw();

private:
	bool fEnabled = false;
	int32 fColumns = 80;
	bool fShown = false;
	std::string fText;
};

// The text of the progress line for a terminal `columns` wide: the counts
// so far, then what is being done.
std::string ProgressLineText(const ListingProgress& progress, int32 columns);

// The summary at the end: "N folders, M files, L links, S skipped".
std::string SummaryText(const ListingCounts& counts);

#endif
