#ifndef FOLDTALLY_LISTING_JOB_H
#define FOLDTALLY_LISTING_JOB_H

#include <cstdio>
#include <string>
#include <vector>

#include <Entry.h>
#include <SupportDefs.h>

#include "ListingSettings.h"

// Watches and steers one listing job. The hooks run in the thread that
// called the job, one at a time, while the job runs; Cancel() may be called
// from any thread, and the job then stops soon after, returning B_CANCELED.
class ListingMonitor {
public:
	// threadCount: the walk's threads; 0 for as many as the process may run
	// on at once.
	explicit ListingMonitor(int32 threadCount = 0);
	virtual ~ListingMonitor();

	// About ten times a second while the job runs.
	virtual void ProgressChanged(const ListingProgress& progress);
	// Whether ProgressChanged shows the progress to somebody (true unless
	// told). A job whose progress nobody sees may read its folders in the
	// calling thread, which then calls ProgressChanged only between them,
	// late while a folder keeps it waiting.
	virtual bool ShowsProgress() const;
	// A folder that was listed but whose entries could not be read or
	// looked at, with the reason; in the order of the listing.
	virtual void FolderSkipped(const char* path, status_t reason);
	// The bytes of records the walk may hold ahead of a form written along
	// with it, on threads; 0 for a form written only once the walk is done.
	// The listing's own by default; tests ask for less, or for none.
	virtual int64 RecordsAhead() const;

	void Cancel();
	bool IsCanceled() const;
	// What the walk and the writers look at to know that they should stop.
	const CancelToken& Token() const { return fCancel; }

	int32 ThreadCount() const { return fThreadCount; }
	// Set when the job has finished.
	const ListingCounts& Counts() const { return fCounts; }
	// Set when the job of a listing kept whole until its end (see
	// WriteListing) failed for want of memory, as it does at once where its
	// records would pass what the process may take (the address space left
	// to it, its cgroup's memory.max, the memory available): what the
	// process could take at the start, in bytes; else 0.
	int64 MemoryLimit() const { return fMemoryLimit; }

private:
	friend class ListingJob;

	int32 fThreadCount;
	CancelToken fCancel;
	ListingCounts fCounts;
	int64 fMemoryLimit = 0;
};

// The listing text of the directory `entry` for these options.
std::string BuildListing(const BEntry& entry, const ListingOptions& options,
	ListingMonitor* monitor = nullptr);

// Writes the listing of `entry` to `outputPath`. B_OK only when every byte
// reached the file and it closed cleanly; the caller then opens it in the
// text editor when it is to be shown (ShowInTextEditor). The file is made (or
// cut to nothing) before any folder is read. When the job fails or is
// canceled, no partial listing is left: a file that this job created is
// removed, a regular file that was there before gets its old bytes back
// (BPrivate::OutputFile). A cancel reaches the job also while it waits in
// the open, a write or the close of its file, once its thread is
// interrupted (interrupt_thread). On failure, `failedPath` (when given) is
// what could not be written: `outputPath`, or the folder of a page's data
// or one of its files.
status_t WriteListing(const BEntry& entry, const char* outputPath, const ListingOptions& options,
	ListingMonitor* monitor = nullptr, std::string* failedPath = nullptr);

// The same, writing to an open stream (standard output) that it leaves
// open. B_OK only when every byte was written and
// flushed.
status_t WriteListingToStream(const BEntry& entry, FILE* stream, const ListingOptions& options,
	ListingMonitor* monitor = nullptr);

#endif
