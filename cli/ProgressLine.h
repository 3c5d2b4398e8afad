#ifndef FOLDTALLY_PROGRESS_LINE_H
#define FOLDTALLY_PROGRESS_LINE_H

#include <string>

#include <OS.h>

#include "ListingHistory.h"
#include "ListingJob.h"

// One line on standard error that tells how far a listing is, written over
// itself and erased at the end, so that nothing of it stays in the
// terminal's text.
class ProgressLine {
public:
	void Enable(bool enabled, int32 columns);
	// The entries the folder held when last listed, so that the line can
	// say how far along it is; the listing started at `start`
	// (system_time()).
	void Expect(int64 entries, bigtime_t start);
	void Show(const ListingProgress& progress);
	// Takes the line away (before another message), and puts it back.
	void Erase();
	void Redraw();

private:
	bool fEnabled = false;
	int32 fColumns = 80;
	bool fShown = false;
	int64 fExpected = 0;
	bigtime_t fStart = 0;
	std::string fText;
};

// The text of the progress line for a terminal `columns` wide: the counts
// so far (of about how many, with the share and the time left, when the
// estimate knows them), then what is being done. It never takes more than
// columns - 1 screen columns, wide characters counting two.
std::string ProgressLineText(const ListingProgress& progress, int32 columns,
	const ProgressEstimate& estimate = {});

// The summary at the end: "N folders, M files, L links, S skipped", or
// "links not listed" in place of the links' count when they were not.
std::string SummaryText(const ListingCounts& counts, bool linksListed = true);

#endif
