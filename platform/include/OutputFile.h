#ifndef FOLDTALLY_PLATFORM_OUTPUT_FILE_H
#define FOLDTALLY_PLATFORM_OUTPUT_FILE_H

#include <functional>
#include <string>

#include <SupportDefs.h>

namespace BPrivate {

// The file a listing is written to, with the promise that a listing that
// fails or is canceled leaves nothing behind.
//
// Open() makes the file, or cuts the one that is there to nothing in
// place (the same file, so a listing of the tree that holds it shows it,
// empty), before the caller reads anything. A regular file that was there
// has its old bytes kept first, outside any folder: in an unnamed
// temporary file of the same file system, shared with the file where the
// file system can clone (so it costs no copy), copied otherwise. Commit()
// closes the file and drops the old bytes; Abandon() undoes what Open()
// did: a file this object made goes (the target of a dangling link that it
// made included, not the link), one that was there gets its old bytes and
// times back. Anything else (a FIFO, a device, standard output) is only
// opened and written; it is never emptied, restored or removed. A name of
// one of the process's own descriptors (/dev/stdout, /dev/fd/N as bash's
// >(command) gives, /proc/self/fd/N) is written through that descriptor,
// as a redirection to it would be.
//
// Open, write and close wait for as long as the other end makes them (a
// FIFO nobody reads). A thread broken out of such a wait by
// interrupt_thread() (or by a signal handled without SA_RESTART) asks
// `isCanceled`: when it says so, the call returns B_CANCELED, else it goes
// on. Writes never raise SIGPIPE or SIGXFSZ: a reader that went and a file
// size limit are errors of the write (EPIPE, EFBIG).
class OutputFile {
public:
	explicit OutputFile(std::function<bool()> isCanceled = {});
	OutputFile(const OutputFile&) = delete;
	OutputFile& operator=(const OutputFile&) = delete;
	// Abandons an output that was neither committed nor abandoned.
	~OutputFile();

	status_t Open(const char* path);

	// Every byte, or the reason why not.
	status_t Write(const void* data, size_t length);
	// Closes the file; B_OK only when it closed cleanly.
	status_t Commit();
	void Abandon();

	// Whether Open() made the file.
	bool WasCreated() const { return fCreated; }

	// Whether `path` names the file (device, inode), links followed: an
	// output there would write over it.
	static bool NamesFile(const char* path, uint64 device, uint64 inode);

private:
	bool IsCanceled() const { return fIsCanceled && fIsCanceled(); }
	status_t OpenDescriptor(int descriptor);
	status_t OpenExisting(const char* path);
	status_t KeepOldContent(const char* path);
	void RestoreOldContent();
	void RestoreOldBytes();
	void CloseAll();

	std::function<bool()> fIsCanceled;
	int fDescriptor = -1;
	bool fCreated = false;
	bool fRegular = false;
	// The made file's path, and its identity, so that only it is removed.
	std::string fMadePath;
	uint64 fDevice = 0;
	uint64 fInode = 0;
	// For a regular file that was there: its old bytes, a second
	// descriptor to write them back through once the first is closed, and
	// its times.
	int fOldContent = -1;
	int fRestoreDescriptor = -1;
	int64 fOldTimes[4] = {};
	bool fEmptied = false;
	bool fDone = false;
};

} // namespace BPrivate

#endif
