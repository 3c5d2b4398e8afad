#ifndef FOLDTALLY_PLATFORM_PATH_H
#define FOLDTALLY_PLATFORM_PATH_H

#include <string>

#include <SupportDefs.h>

class BEntry;

// An absolute path. Path() is null while the object is not initialised.
// Normalising resolves ".", ".." and repeated slashes without asking the
// file system; a path is normalised whenever it holds any of them.
class BPath {
public:
	BPath();
	BPath(const BPath& other) = default;
	BPath& operator=(const BPath& other) = default;
	~BPath() = default;

	status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
	void Unset();

	status_t Append(const char* path, bool normalize = false);
	const char* Path() const;

private:
	friend class BEntry;

	std::string fPath;
	status_t fStatus = B_NO_INIT;
};

#endif
