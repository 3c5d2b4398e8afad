/*
 * Reads the target of a symbolic link and hands it out as raw text or as a path. SetTo takes a
 * copy of the entry and drops the old target; ReadLink and MakeLinkedPath both go through Load,
 * which reads the link at first need and keeps the text. A link changed on disk later is therefore
 * not noticed until SetTo is called again.
 */
#include <SymLink.h>

#include <Directory.h>
#include <Path.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "DirectoryHandle.h"
#include "EntryArgument.h"
#include "PathUtilities.h"

using BPrivate::DirectoryHandle;

BSymLink::BSymLink(const BEntry* entry)
{
	SetTo(entry);
}

status_t BSymLink::SetTo(const BEntry* entry)
{
	fLoaded = false;
	fTarget.clear();
	if (status_t status = BPrivate::CheckEntryArgument(entry); status != B_OK)
		return fStatus = status;
	fEntry = *entry;
	return fStatus = B_OK;
}

status_t BSymLink::Load()
{
	if (fStatus != B_OK)
		return fStatus;
	if (fLoaded)
		return B_OK;
	if (fEntry.fParent == nullptr)
		return B_BAD_VALUE;

	DirectoryHandle::Lease lease = fEntry.fParent->Acquire();
	if (lease.Status() != B_OK)
		return lease.Status();
	std::vector<char> buffer(256);
	for (;;) {
		ssize_t length =
			readlinkat(lease.Descriptor(), fEntry.fName.c_str(), buffer.data(), buffer.size());
		if (length < 0)
			return B_FROM_POSIX_ERROR(errno);
		// readlinkat() cuts a long target without an error, so a full buffer proves nothing: 256
		// bytes read into 256 means another try with 512.
		if (static_cast<size_t>(length) < buffer.size()) {
			fTarget.assign(buffer.data(), length);
			fLoaded = true;
			return B_OK;
		}
		buffer.resize(buffer.size() * 2);
	}
}

ssize_t BSymLink::MakeLinkedPath(const BDirectory* directory, BPath* path)
{
	if (directory == nullptr || path == nullptr)
		return B_BAD_VALUE;
	BEntry directoryEntry;
	status_t status = directory->GetEntry(&directoryEntry);
	if (status != B_OK)
		return status;
	BPath directoryPath;
	status = directoryEntry.GetPath(&directoryPath);
	if (status != B_OK)
		return status;
	return MakeLinkedPath(directoryPath.Path(), path);
}

ssize_t BSymLink::MakeLinkedPath(const char* directoryPath, BPath* path)
{
	if (directoryPath == nullptr || path == nullptr)
		return B_BAD_VALUE;
	status_t status = Load();
	if (status != B_OK) {
		path->Unset();
		return status;
	}
	if (fTarget.empty()) {
		path->Unset();
		return B_BAD_VALUE;
	}
	// A relative target counts from `directoryPath`, and BPath::SetTo resolves any ".." in it; an
	// absolute one ignores that folder.
	if (fTarget[0] == '/')
		status = path->SetTo(fTarget.c_str());
	else
		status = path->SetTo(directoryPath, fTarget.c_str());
	if (status != B_OK)
		return status;
	return static_cast<ssize_t>(strlen(path->Path()));
}

// Returns the target's full length even when less fits: "abcdef" into 4 bytes stores "abcd"
// without a closing null and returns 6. Callers must compare the result with `size` before using
// the buffer as a string.
ssize_t BSymLink::ReadLink(char* buffer, size_t size)
{
	if (buffer == nullptr && size > 0)
		return B_BAD_VALUE;
	status_t status = Load();
	if (status != B_OK)
		return status;
	size_t length = std::min(size, fTarget.size());
	memcpy(buffer, fTarget.data(), length);
	if (length < size)
		buffer[length] = '\0';
	return static_cast<ssize_t>(fTarget.size());
}
