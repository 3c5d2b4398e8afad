#ifndef FOLDTALLY_PLATFORM_ENTRY_H
#define FOLDTALLY_PLATFORM_ENTRY_H

#include <ctime>
#include <memory>
#include <string>
#include <sys/stat.h>

#include <StorageDefs.h>
#include <SupportDefs.h>

class BDirectory;
class BPath;

namespace BPrivate {
class DirectoryHandle;
}

// Names an entry by the directory that holds it and its leaf name. The
// device and directory numbers are those of the holding directory; since
// Linux cannot open a directory by its number, the ref also carries the
// holding directory's absolute path. A ref may name an entry that does not
// exist: BEntry then reports it as neither directory nor link.
struct entry_ref {
	entry_ref();
	entry_ref(dev_t device, ino_t directory, const char* name);
	entry_ref(const entry_ref& other);
	entry_ref& operator=(const entry_ref& other);
	~entry_ref();

	status_t set_name(const char* name);
	bool operator==(const entry_ref& other) const;

	dev_t device;
	ino_t directory;
	char* name;

	// The absolute path of the holding directory ("" for the root itself).
	std::string directory_path;
};

// An entry of the file system. Links are only followed when asked for, so by
// default IsDirectory() and IsSymLink() describe the entry itself. An entry
// returned by BDirectory::GetNextEntry() keeps a handle on the directory that
// holds it, so it stays usable however long its path is.
class BEntry {
public:
	BEntry();
	BEntry(const entry_ref* ref, bool traverse = false);
	BEntry(const char* path, bool traverse = false);
	BEntry(const BEntry& other);
	BEntry& operator=(const BEntry& other);
	~BEntry();

	status_t SetTo(const entry_ref* ref, bool traverse = false);
	status_t SetTo(const char* path, bool traverse = false);
	status_t SetTo(const BDirectory* directory, const char* path, bool traverse = false);
	void Unset();
	status_t InitCheck() const;

	bool Exists() const;
	bool IsFile() const; // a regular file
	bool IsDirectory() const;
	bool IsSymLink() const;

	status_t GetName(char* buffer) const;
	status_t GetPath(BPath* path) const;
	status_t GetParent(BDirectory* directory) const;

	// The entry's own size and times (for a link, the link's).
	status_t GetSize(off_t* size) const;
	status_t GetCreationTime(time_t* creationTime) const;
	status_t GetModificationTime(time_t* modificationTime) const;
	// The whole of the same look (the entry itself, links not followed),
	// times to the nanosecond.
	status_t GetStat(struct stat* stat) const;
	// Removes the entry from its folder: a file or link, or a folder that
	// is empty. The object is then unset.
	status_t Remove();
	// The birth time, as the look gives the other times; B_NOT_SUPPORTED
	// where the file system keeps none.
	status_t GetBirthTime(struct timespec* time) const;
	// The entry's type (the S_IFMT bits of its mode) as its directory gave
	// it, else from a look at the entry; 0 when neither tells.
	uint32 NodeType() const;

private:
	friend class BDirectory;
	friend class BFile;
	friend class BSymLink;

	// A new entry only clears `loaded`: the rest is written by the look
	// before it is read, and an entry set anew per name of a large folder
	// should not clear a whole stat each time.
	struct StatCache {
		bool loaded = false;
		bool hasBirthTime = false;
		status_t status = B_NO_INIT;
		struct stat info {};
		struct timespec birthTime {};
	};

	status_t SetToChild(const std::shared_ptr<BPrivate::DirectoryHandle>& parent, const char* name,
		uint8 typeHint);
	status_t SetToPath(const std::string& absolutePath, bool traverse);
	status_t LoadStat() const;

	// The directory holding the entry; null for the root "/".
	std::shared_ptr<BPrivate::DirectoryHandle> fParent;
	std::string fName;
	status_t fStatus = B_NO_INIT;
	// The type reported by the directory listing (a d_type), 0 when unknown.
	uint8 fTypeHint = 0;
	mutable StatCache fStat;
};

status_t get_ref_for_path(const char* path, entry_ref* ref);

#endif
