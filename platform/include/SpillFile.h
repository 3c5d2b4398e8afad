#ifndef _SPILL_FILE_H
#define _SPILL_FILE_H

#include <cstddef>

#include <SupportDefs.h>

namespace BPrivate {

// A file with no name in TMPDIR (else /tmp), for bytes that would take too
// much memory: written from its start, then read back from it. It goes with
// the object, or with the process, however that ends.
class SpillFile {
public:
	SpillFile() = default;
	SpillFile(const SpillFile&) = delete;
	SpillFile& operator=(const SpillFile&) = delete;
	~SpillFile();

	status_t Open();
	// All of the bytes, or why not.
	status_t Write(const void* data, size_t length);
	// Reads the next bytes from the start on: the count read (0 at the end)
	// or, negative, why not.
	ssize_t Read(void* data, size_t length);
	// Reads bytes from `offset` on, wherever the reading above is: the count
	// read (0 at the end) or, negative, why not. Several threads may read at
	// once.
	ssize_t ReadAt(void* data, size_t length, off_t offset) const;

private:
	int fDescriptor = -1;
	off_t fReadAt = 0;
};

} // namespace BPrivate

#endif
