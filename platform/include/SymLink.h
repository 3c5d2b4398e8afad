#ifndef FOLDTALLY_PLATFORM_SYM_LINK_H
#define FOLDTALLY_PLATFORM_SYM_LINK_H

#include <string>

#include <Entry.h>
#include <SupportDefs.h>

class BDirectory;
class BPath;

// A symbolic link, read but never followed.
class BSymLink {
public:
	BSymLink(const BEntry* entry);

	status_t SetTo(const BEntry* entry);

	// The target as an absolute path; a relative target is taken from the
	// given directory. Returns the path's length or an error.
	ssize_t MakeLinkedPath(const BDirectory* directory, BPath* path);
	ssize_t MakeLinkedPath(const char* directoryPath, BPath* path);
	// The link's own text, as it was written: up to `size` bytes of it into
	// `buffer`, NUL-terminated when there is room. Returns its length or an
	// error.
	ssize_t ReadLink(char* buffer, size_t size);

private:
	status_t Load();

	BEntry fEntry;
	status_t fStatus = B_NO_INIT;
	bool fLoaded = false;
	std::string fTarget;
};

#endif
