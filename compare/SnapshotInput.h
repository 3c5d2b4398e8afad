#ifndef FOLDTALLY_COMPARE_SNAPSHOT_INPUT_H
#define FOLDTALLY_COMPARE_SNAPSHOT_INPUT_H

#include <memory>
#include <string>
#include <string_view>

#include <SupportDefs.h>

#include "EntryRuns.h"
#include "Snapshot.h"

enum class InputKind {
	kFolder,
	kJsonLines,
	kText
};

// One side of a comparison as given: a folder (or a link to one), listed
// when read; or a file, a listing in the JSON Lines form when it starts
// with that form's header, else a text listing. A file is opened once and
// read from its start to its end in one pass, so that a pipe (bash's
// <(...), a FIFO) reads as a file does.
class BFile;

class SideInput {
public:
	SideInput();
	~SideInput();
	SideInput(const SideInput&) = delete;
	SideInput& operator=(const SideInput&) = delete;

	// Opens the side and reads a file's first bytes. On failure, `problem`
	// says why, as "'PATH': REASON" would end.
	status_t Open(const std::string& path, std::string* problem);
	bool IsFolder() const { return fIsFolder; }
	bool IsJsonLines() const { return fIsJsonLines; }
	// What a JSON Lines listing's header says it covers; false for a
	// folder or any other file.
	bool Coverage(SnapshotCoverage* coverage) const;
	// The (device, inode) of a regular file; false for a folder, a pipe.
	bool Identity(uint64* device, uint64* inode) const;
	// Reads the side into `side`, its entries given in the tree's order, a
	// listing's sorted in bounded memory (EntryRuns): whether a path is
	// there twice or without its folder is found as they are gone through
	// (SideEntries::Problem()). A folder is listed with `threads` threads,
	// as `like` says another side was (cache folders or other file systems
	// left out); null for the defaults.
	status_t Read(int32 threads, const SnapshotCoverage* like, const std::string& label,
		std::unique_ptr<SideEntries>* side, std::string* problem);

	// The file's next bytes: those read by Open() first.
	ssize_t ReadMore(char* buffer, size_t size);

private:
	status_t ReadStart(std::string* problem);

	std::string fPath;
	std::unique_ptr<BFile> fFile;
	std::string fStart;
	size_t fStartTaken = 0;
	bool fIsFolder = false;
	bool fIsJsonLines = false;
	bool fHasIdentity = false;
	uint64 fDevice = 0;
	uint64 fInode = 0;
};

// Reads a listing already in memory into `snapshot`, sorted by path.
status_t ReadListingText(std::string_view bytes, Snapshot* snapshot, std::string* problem);

// Lists the folder now: what it is to `facts`, its entries to `entries` as
// the walk goes, in its order.
status_t ReadFolderEntries(const std::string& path, int32 threads, const SnapshotCoverage* like,
	Snapshot* facts, EntrySink* entries, std::string* problem);

#endif
