#ifndef FOLDTALLY_LISTING_JOB_H
#define FOLDTALLY_LISTING_JOB_H

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include <Entry.h>
#include <SupportDefs.h>

enum class ListingFormat {
	kText,
	kJsonLines,
	kNcdu
};

enum class SortKey {
	kNone,
	kName,
	kVersion,
	kSize,
	kModificationTime,
	kChangeTime
};

struct ListingOptions {
	// The window's six.
	bool subdirs = true;
	bool symlinks = false;
	bool show = true;
	bool size = false;
	bool createtime = false;
	bool modifiedtime = false;

	// The command line's.
	ListingFormat format = ListingFormat::kText;
	SortKey sort = SortKey::kNone;
	bool reverse = false;
	bool dirsFirst = false;
	// Globs, in the order given (--exclude and --exclude-from).
	std::vector<std::string> excludes {};
	bool excludeCaches = false;
	bool oneFileSystem = false;
	int32 maxDepth = 0; // 0: no limit; N: entries at depth < N (-L 1: the root's entries)
	bool du = false;
};

// How far a listing has come.
struct ListingProgress {
	int64 entries = 0; // entries looked at so far
	int64 folders = 0; // folders read so far
	std::string folder; // the absolute path of a folder being read, or ""
	bool writing = false; // all is read; the text is being written
};

// What a finished listing holds: its lines by kind, and the folders whose
// entries could not be read (or not looked at) and that were therefore
// listed with less below them than they hold.
struct ListingCounts {
	int64 folders = 0;
	int64 files = 0;
	int64 links = 0;
	int64 skipped = 0;
};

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
	// A folder that was listed but whose entries could not be read or
	// looked at, with the reason; in the order of the listing.
	virtual void FolderSkipped(const char* path, status_t reason);

	void Cancel();
	bool IsCanceled() const;

	int32 ThreadCount() const { return fThreadCount; }
	// Set when the job has finished.
	const ListingCounts& Counts() const { return fCounts; }

private:
	friend class ListingJob;

	int32 fThreadCount;
	std::atomic<bool> fCanceled {false};
	ListingCounts fCounts;
};

// The path of the text editor that a finished listing is opened in.
extern const char* const kTextEditorPath; // "/boot/apps/StyledEdit"

// The listing text of the directory `entry` for these options.
std::string BuildListing(const BEntry& entry, const ListingOptions& options,
	ListingMonitor* monitor = nullptr);

// Writes the listing of `entry` to `outputPath` and, when options.show is
// set and the file was written, opens it in the text editor. B_OK only when
// every byte reached the file and it closed cleanly. The file is made (or
// cut to nothing) before any folder is read. When the job fails or is
// canceled, no partial listing is left: a file that this job created is
// removed, one that was there before is left empty.
status_t WriteListing(const BEntry& entry, const char* outputPath, const ListingOptions& options,
	ListingMonitor* monitor = nullptr);

// The same, writing to an open stream (standard output) that it leaves
// open; options.show is not used. B_OK only when every byte was written and
// flushed.
status_t WriteListingToStream(const BEntry& entry, FILE* stream, const ListingOptions& options,
	ListingMonitor* monitor = nullptr);

#endif
