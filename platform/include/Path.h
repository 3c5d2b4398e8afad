#ifndef FOLDTALLY_PLATFORM_PATH_H
#define FOLDTALLY_PLATFORM_PATH_H

#include <string>

#include <SupportDefs.h>

class BDirectory;
class BEntry;
struct entry_ref;

// An absolute path. Path() is NULL while the object is not initialised.
// Normalising resolves ".", ".." and repeated slashes without asking the
// file system; a path is normalised whenever it holds any of them.
class BPath {
public:
	BPath();
	BPath(const char* path, const char* leaf = nullptr, bool normalize = false);
	BPath(const BDirectory* directory, const char* leaf, bool normalize = false);
	BPath(const BEntry* entry);
	BPath(const entry_ref* ref);
	BPath(const BPath& other) = default;
	BPath& operator=(const BPath& other) = default;
	~BPath() = default;

	status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
	status_t SetTo(const BDirectory* directory, const char* leaf, bool normalize = false);
	status_t SetTo(const BEntry* entry);
	status_t SetTo(const entry_ref* ref);
	void Unset();
	status_t InitCheck() const;

	status_t Append(const char* path, bool normalize = false);
	const char* Path() const;
	const char* Leaf() const;
	status_t GetParent(BPath* parent) const;

	bool operator==(const BPath& other) const;
	bool operator!=(const BPath& other) const { return !(*this == other); }

private:
	friend class BEntry;

	std::string fPath;
	status_t fStatus = B_NO_INIT;
};

#endif
