#ifndef FOLDTALLY_PLATFORM_FILE_H
#define FOLDTALLY_PLATFORM_FILE_H

#include <sys/stat.h>

#include <StorageDefs.h>
#include <SupportDefs.h>

class BEntry;

// A regular file, opened in one of the modes of StorageDefs.h.
class BFile {
public:
	BFile(const char* path, uint32 openMode);
	BFile(const BEntry* entry, uint32 openMode);
	BFile(const BFile&) = delete;
	BFile& operator=(const BFile&) = delete;
	~BFile();

	status_t SetTo(const char* path, uint32 openMode);
	// The file the entry names, opened through its folder's handle (so a
	// path beyond PATH_MAX is no obstacle). An entry that is a link names
	// the link, which is not followed (B_LINK_LIMIT), and a FIFO or device
	// does not block the opening.
	status_t SetTo(const BEntry* entry, uint32 openMode);
	void Unset();
	status_t InitCheck() const;

	// Reads up to `size` bytes from `position`: fewer only at the end of
	// the file.
	ssize_t ReadAt(off_t position, void* buffer, size_t size);
	// Reads up to `size` bytes from where the last read ended, without
	// seeking, so that a pipe reads as a file does: fewer only at the end.
	ssize_t Read(void* buffer, size_t size);
	status_t GetSize(off_t* size) const;
	// What the open file is (its device, inode, type), links followed.
	status_t GetStat(struct stat* stat) const;

private:
	status_t Adopt(int descriptor);

	int fDescriptor = -1;
	status_t fStatus = B_NO_INIT;
};

#endif
