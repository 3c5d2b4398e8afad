#ifndef FOLDTALLY_PLATFORM_FILE_H
#define FOLDTALLY_PLATFORM_FILE_H

#include <StorageDefs.h>
#include <SupportDefs.h>

// A regular file, opened in one of the modes of StorageDefs.h.
class BFile {
public:
	BFile(const char* path, uint32 openMode);
	BFile(const BFile&) = delete;
	BFile& operator=(const BFile&) = delete;
	~BFile();

	status_t SetTo(const char* path, uint32 openMode);
	void Unset();
	status_t InitCheck() const;

	// Reads up to `size` bytes from `position`: fewer only at the end of
	// the file.
	ssize_t ReadAt(off_t position, void* buffer, size_t size);
	status_t GetSize(off_t* size) const;

private:
	int fDescriptor = -1;
	status_t fStatus = B_NO_INIT;
};

#endif
