#ifndef FOLDTALLY_LISTING_SETTINGS_H
#define FOLDTALLY_LISTING_SETTINGS_H

// What a listing is asked for and what it reports: the options, the counts,
// the progress and the cancel token. The walk and the writers include this
// header alone, so that no lower layer reaches up to the job or the fronts.

#include <atomic>
#include <string>
#include <vector>

#include <SupportDefs.h>

// The form the listing is written in.
enum class ListingFormat {
	kText,
	kJsonLines,
	kNcdu,
	kHtml,
	kCsv
};

// The order of the entries within each folder; kNone is the file system's.
enum class SortKey {
	kNone,
	kName,
	kVersion,
	kSize,
	kModificationTime,
	kChangeTime
};

// Whether the order needs a value of each entry (its size or a time), and
// so a look at every entry, rather than its name alone.
constexpr bool SortsByValue(SortKey key)
{
	return key == SortKey::kSize || key == SortKey::kModificationTime
		|| key == SortKey::kChangeTime;
}

// The order's name, as --sort takes it and the JSON forms' headers give it.
constexpr const char* SortKeyName(SortKey key)
{
	switch (key) {
		case SortKey::kNone:
			break;
		case SortKey::kName:
			return "name";
		case SortKey::kVersion:
			return "version";
		case SortKey::kSize:
			return "size";
		case SortKey::kModificationTime:
			return "mtime";
		case SortKey::kChangeTime:
			return "ctime";
	}
	return "none";
}

struct ListingOptions {
	// The options window's six.
	bool subdirs = true;
	bool symlinks = false;
	bool show = true;
	bool size = false;
	bool createtime = false;
	bool modifiedtime = false;

	ListingFormat format = ListingFormat::kText;
	SortKey sort = SortKey::kNone;
	bool reverse = false;
	bool dirsFirst = false;
	// Globs, in the order given (--exclude and --exclude-from).
	std::vector<std::string> excludes {};
	bool excludeCaches = false;
	bool oneFileSystem = false;
	// 0: no limit; N: entries at depth < N (1: the root's own entries).
	int32 maxDepth = 0;
	// A folder's size is that of everything listed below it too.
	bool du = false;
	// The folder as the user named it, for the JSON Lines header; "" for
	// its resolved path.
	std::string rootAsGiven {};
};

// What a form's header says of the listing (JSON Lines, the page).
struct ListingHeader {
	// The root as the user gave it ("" for the resolved path).
	std::string rootAsGiven;
	ListingOptions options;
	// When the listing began, in nanoseconds since the epoch.
	int64 startNs = 0;
};

// How far a listing has come.
struct ListingProgress {
	int64 entries = 0; // entries looked at so far
	int64 folders = 0; // folders read so far, the listed folder not counted
	std::string folder; // the absolute path of a folder being read, or ""
	bool writing = false; // all is read; the text is being written
	// While writing: the bytes written so far, and the entries they hold of
	// all the entries there are to write.
	int64 bytesWritten = 0;
	int64 entriesWritten = 0;
	int64 entriesToWrite = 0;
};

// What a finished listing holds: its entries by kind, and the folders whose
// entries could not be read (or not looked at) and that were therefore
// listed with less below them than they hold. `files` counts every entry
// that is neither a folder nor a link; `others` those of them that are not
// regular files (fifos, sockets, devices, and entries of unknown type).
struct ListingCounts {
	int64 folders = 0;
	int64 files = 0;
	int64 links = 0;
	int64 others = 0;
	int64 skipped = 0;
};

// Asked from any thread to stop a listing; the walk and the writers look at
// it between pieces of work.
class CancelToken {
public:
	void Cancel() { fCanceled.store(true, std::memory_order_relaxed); }
	bool IsCanceled() const { return fCanceled.load(std::memory_order_relaxed); }

private:
	std::atomic<bool> fCanceled {false};
};

#endif
