#include <Directory.h>

#include <cstring>
#include <dirent.h>
#include <unistd.h>

#include "DirectoryHandle.h"
#include "PathUtilities.h"

using BPrivate::DirectoryHandle;

BDirectory::BDirectory() = default;

BDirectory::BDirectory(const BEntry* entry)
{
	SetTo(entry);
}

BDirectory::BDirectory(const entry_ref* ref)
{
	SetTo(ref);
}

BDirectory::BDirectory(const char* path)
{
	SetTo(path);
}

BDirectory::BDirectory(const BDirectory& other) = default;
BDirectory& BDirectory::operator=(const BDirectory& other) = default;
BDirectory::~BDirectory() = default;

status_t BDirectory::SetTo(const BEntry* entry)
{
	Unset();
	if (entry == nullptr)
		return fStatus = B_BAD_VALUE;
	if (entry->InitCheck() != B_OK)
		return fStatus = entry->InitCheck();
	if (entry->fParent == nullptr)
		fHandle = DirectoryHandle::ForPath("/");
	else
		fHandle = DirectoryHandle::ForChild(entry->fParent, entry->fName);
	// Read at once, so that InitCheck() tells whether the directory can be
	// read, and so that the count and the iteration agree.
	return fStatus = ReadEntries();
}

status_t BDirectory::SetTo(const entry_ref* ref)
{
	BEntry entry(ref);
	return SetTo(&entry);
}

status_t BDirectory::SetTo(const char* path)
{
	Unset();
	if (path == nullptr || path[0] == '\0')
		return fStatus = B_BAD_VALUE;
	fHandle = DirectoryHandle::ForPath(BPrivate::Canonicalize(BPrivate::MakeAbsolute(path)));
	return fStatus = ReadEntries();
}

void BDirectory::Unset()
{
	fHandle.reset();
	fStatus = B_NO_INIT;
	fEntriesRead = false;
	fNames.clear();
	fNameOffsets.clear();
	fTypes.clear();
	fNextEntry = 0;
}

status_t BDirectory::InitCheck() const
{
	return fStatus;
}

status_t BDirectory::ReadEntries()
{
	fEntriesRead = false;
	fNames.clear();
	fNameOffsets.clear();
	fTypes.clear();
	fNextEntry = 0;

	// A descriptor of its own for reading: the handle's is only a path.
	int descriptor = fHandle->OpenForReading();
	if (descriptor < 0)
		return B_FROM_POSIX_ERROR(errno);
	DIR* stream = fdopendir(descriptor);
	if (stream == nullptr) {
		int error = errno;
		close(descriptor);
		return B_FROM_POSIX_ERROR(error);
	}
	errno = 0;
	while (dirent* item = readdir(stream)) {
		const char* name = item->d_name;
		if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
			continue;
		fNameOffsets.push_back(static_cast<uint32>(fNames.size()));
		fNames.insert(fNames.end(), name, name + strlen(name) + 1);
		fTypes.push_back(item->d_type);
	}
	// A read error part way leaves the entries read so far, as an
	// iteration that stops early would.
	closedir(stream);
	fEntriesRead = true;
	return B_OK;
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fHandle->IsRootOfWalk())
		return entry->SetTo(fHandle->Path().c_str());
	entry->Unset();
	return entry->SetToChild(fHandle->Parent(), fHandle->Name().c_str(), DT_DIR);
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (!fEntriesRead) {
		status_t status = ReadEntries();
		if (status != B_OK)
			return status;
	}
	if (fNextEntry >= fNameOffsets.size())
		return B_ENTRY_NOT_FOUND;
	size_t index = fNextEntry++;
	const char* name = fNames.data() + fNameOffsets[index];
	entry->SetToChild(fHandle, name, fTypes[index]);
	if (traverse && entry->IsSymLink())
		return entry->SetTo(this, name, true);
	return B_OK;
}

int32 BDirectory::CountEntries()
{
	if (fStatus != B_OK)
		return fStatus;
	if (!fEntriesRead && ReadEntries() != B_OK)
		return 0;
	fNextEntry = 0;
	return static_cast<int32>(fNameOffsets.size());
}

status_t BDirectory::Rewind()
{
	if (fStatus != B_OK)
		return fStatus;
	return ReadEntries();
}
