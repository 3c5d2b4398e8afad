#ifndef FOLDTALLY_PLATFORM_FILE_H
#define FOLDTALLY_PLATFORM_FILE_H

#include <StorageDefs.h>
#include <SupportDefs.h>

class BEntry;
struct entry_ref;

// A regular file opened for reading and/or writing. Writes go straight to
// the file (no buffering of our own), so Write() reports every failure.
class BFile {
public:
	BFile();
	BFile(const char* path, uint32 openMode);
	BFile(const entry_ref* ref, uint32 openMode);
	BFile(const BEntry* entry, uint32 openMode);
	BFile(const BFile&) = delete;
	BFile& operator=(const BFile&) = delete;
	BFile(BFile&& other) noexcept;
	BFile& operator=(BFile&& other) noexcept;
	~BFile();

	status_t SetTo(const char* path, uint32 openMode);
	status_t SetTo(const entry_ref* ref, uint32 openMode);
	status_t SetTo(const BEntry* entry, uint32 openMode);
	void Unset();
	status_t InitCheck() const;

	ssize_t Read(void* buffer, size_t size);
	ssize_t ReadAt(off_t position, void* buffer, size_t size);
	ssize_t Write(const void* buffer, size_t size);
	ssize_t WriteAt(off_t position, const void* buffer, size_t size);
	// seekMode is SEEK_SET, SEEK_CUR or SEEK_END, as for the C library.
	off_t Seek(off_t position, uint32 seekMode);
	off_t Position() const;
	status_t GetSize(off_t* size) const;
	status_t SetSize(off_t size);

	bool IsReadable() const;
	bool IsWritable() const;

private:
	int fDescriptor = -1;
	uint32 fMode = 0;
	status_t fStatus = B_NO_INIT;
};

#endif
