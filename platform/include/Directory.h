#ifndef FOLDTALLY_PLATFORM_DIRECTORY_H
#define FOLDTALLY_PLATFORM_DIRECTORY_H

#include <memory>
#include <string>
#include <vector>

#include <Entry.h>
#include <SupportDefs.h>

namespace BPrivate {

// A directory's entries as read, in the file system's order: their names
// packed with their NULs, where each starts, the type the listing gives
// (a d_type, DT_UNKNOWN when it gives none) and the node number (d_ino).
struct DirectoryEntries {
	std::vector<char> names;
	std::vector<uint32> offsets;
	std::vector<uint8> types;
	std::vector<ino_t> nodes;
};

} // namespace BPrivate

// A directory and its iteration. The directory's entries are read in the file
// system's order the first time they are asked for, "." and ".." left out;
// CountEntries() and GetNextEntry() then work from that reading, so the count
// always equals what the iteration returns. The open descriptor is shared
// with the entries returned and may be closed and reopened behind the scenes
// when many directories are open at once (a deep tree).
// Makes the folder at `path` with the given mode (less the umask), and
// the folders above it that are missing. B_OK also when it is there as a
// folder already; B_FILE_EXISTS when something else is there.
status_t create_directory(const char* path, mode_t mode);

class BDirectory {
public:
	BDirectory();
	BDirectory(const BEntry* entry);
	BDirectory(const char* path);
	BDirectory(const BDirectory& other);
	BDirectory& operator=(const BDirectory& other);
	// Takes the other's reading too, leaving it unset: no copy of the
	// entries read.
	BDirectory(BDirectory&& other) noexcept;
	BDirectory& operator=(BDirectory&& other) noexcept;
	~BDirectory();

	status_t SetTo(const BEntry* entry);
	status_t SetTo(const char* path);
	void Unset();
	status_t InitCheck() const;

	status_t GetEntry(BEntry* entry) const;
	status_t GetNextEntry(BEntry* entry, bool traverse = false);
	// The node number the directory gives for the entry GetNextEntry()
	// returned last (0 before the first): what a look at that entry would
	// tell, but for a file system that hands out numbers of its own, or a
	// mount point, without the look. The order of these numbers is, on
	// most file systems, the order of the entries' nodes on the disk.
	ino_t LastEntryNode() const;
	int32 CountEntries();
	// Hands over the names of the entries read, each followed by a NUL and
	// packed in the order GetNextEntry() yields them, without a copy; the
	// directory yields no more entries after. Entries already returned, and
	// entries set to a name of this directory, stay usable.
	status_t TakeEntryNames(std::vector<char>* names);

private:
	friend class BEntry;
	friend class BSymLink;

	status_t ReadEntries();

	std::shared_ptr<BPrivate::DirectoryHandle> fHandle;
	status_t fStatus = B_NO_INIT;

	// The entries as read.
	bool fEntriesRead = false;
	BPrivate::DirectoryEntries fEntries;
	size_t fNextEntry = 0;
};

#endif
