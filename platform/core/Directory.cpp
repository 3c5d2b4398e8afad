/*
 * Gives a folder as a list read once in full and then handed out entry by entry. Setting a
 * directory picks a shared handle and reads the names, types and inodes through it into arrays
 * with a common index; iteration then walks that snapshot and doesn't go back to disk for the
 * list. Entries handed out hold the same handle, so they stay usable after the directory object
 * moves on. The stored status gates the reading, so it must be B_OK before the first read.
 */
#include <Directory.h>

#include <cerrno>
#include <dirent.h>
#include <string>
#include <sys/stat.h>

#include "DirectoryHandle.h"
#include "EntryArgument.h"
#include "PathUtilities.h"

using BPrivate::DirectoryHandle;

BDirectory::BDirectory() = default;

BDirectory::BDirectory(const BEntry* entry)
{
	SetTo(entry);
}

BDirectory::BDirectory(const char* path)
{
	SetTo(path);
}

// A copy shares the handle but has its own position, so the two iterate independently.
BDirectory::BDirectory(const BDirectory& other) = default;
BDirectory& BDirectory::operator=(const BDirectory& other) = default;

BDirectory::BDirectory(BDirectory&& other) noexcept
{
	*this = std::move(other);
}

BDirectory& BDirectory::operator=(BDirectory&& other) noexcept
{
	if (this == &other)
		return *this;
	fHandle = std::move(other.fHandle);
	fStatus = other.fStatus;
	fEntriesRead = other.fEntriesRead;
	fEntries = std::move(other.fEntries);
	fNextEntry = other.fNextEntry;
	other.Unset();
	return *this;
}
BDirectory::~BDirectory() = default;

status_t BDirectory::SetTo(const BEntry* entry)
{
	Unset();
	if (status_t status = BPrivate::CheckEntryArgument(entry); status != B_OK)
		return fStatus = status;
	// An entry without a parent is the root, which has no holding folder to be opened from.
	if (entry->fParent == nullptr)
		fHandle = DirectoryHandle::ForPath("/");
	else
		fHandle = DirectoryHandle::ForChild(entry->fParent, entry->fName);
	// The directory is set, and read at once, so that InitCheck() tells
	// whether it can be read, and so that the count and the iteration agree.
	fStatus = B_OK;
	return fStatus = ReadEntries();
}

status_t BDirectory::SetTo(const char* path)
{
	Unset();
	std::string absolute;
	if (status_t status = BPrivate::MakeAbsoluteArgument(path, &absolute); status != B_OK)
		return fStatus = status;
	fHandle = DirectoryHandle::ForPath(BPrivate::Canonicalize(absolute));
	// Read at once, as above.
	fStatus = B_OK;
	return fStatus = ReadEntries();
}

void BDirectory::Unset()
{
	fHandle.reset();
	fStatus = B_NO_INIT;
	fEntriesRead = false;
	fEntries = {};
	fNextEntry = 0;
}

status_t BDirectory::InitCheck() const
{
	return fStatus;
}

// Reads the entries the first time they are asked for. Returns the
// directory's status, or why the reading failed (the directory is then read
// again when next asked).
status_t BDirectory::ReadEntries()
{
	// A directory set by BEntry::GetParent() arrives opened but unread, and is read here on first
	// use.
	if (fStatus != B_OK || fEntriesRead)
		return fStatus;
	fNextEntry = 0;
	status_t status = fHandle->ReadEntries(&fEntries);
	if (status != B_OK)
		return status;
	fEntriesRead = true;
	return B_OK;
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	// The start of a walk has no parent handle, so its entry is rebuilt from the path.
	if (fHandle->IsRootOfWalk())
		return entry->SetTo(fHandle->Path().c_str());
	entry->Unset();
	return entry->SetToChild(fHandle->Parent(), fHandle->Name().c_str(), DT_DIR);
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	if (status_t status = ReadEntries(); status != B_OK)
		return status;
	if (fNextEntry >= fEntries.offsets.size())
		return B_ENTRY_NOT_FOUND;
	size_t index = fNextEntry++;
	// Names lie end to end, each with its NUL: "a" and "bc" take five bytes, at offsets 0 and 2.
	const char* name = fEntries.names.data() + fEntries.offsets[index];
	entry->SetToChild(fHandle, name, fEntries.types[index]);
	if (traverse && entry->IsSymLink())
		return entry->SetTo(this, name, true);
	return B_OK;
}

ino_t BDirectory::LastEntryNode() const
{
	// The position is one past the entry last handed out; 0 means none was yet.
	if (fNextEntry == 0 || fNextEntry > fEntries.nodes.size())
		return 0;
	return fEntries.nodes[fNextEntry - 1];
}

int32 BDirectory::CountEntries()
{
	if (fStatus != B_OK)
		return fStatus;
	if (ReadEntries() != B_OK)
		return 0;
	// Counting rewinds: a count taken in mid-iteration makes GetNextEntry() start over.
	fNextEntry = 0;
	return static_cast<int32>(fEntries.offsets.size());
}

status_t BDirectory::TakeEntryNames(std::vector<char>* names)
{
	if (names == nullptr)
		return B_BAD_VALUE;
	if (status_t status = ReadEntries(); status != B_OK)
		return status;
	*names = std::move(fEntries.names);
	// The entries still count as read, so later calls find an empty folder until the directory is
	// set again.
	fEntries = {};
	fNextEntry = 0;
	return B_OK;
}

status_t create_directory(const char* path, mode_t mode)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	// For "/a/b/c" the loop makes "/a" and "/a/b"; searching from index 1 skips the leading slash,
	// which would give an empty name.
	std::string made(path);
	// Each folder above first, from the top down.
	for (size_t slash = made.find('/', 1); slash != std::string::npos;
		 slash = made.find('/', slash + 1)) {
		std::string above = made.substr(0, slash);
		if (mkdir(above.c_str(), mode) != 0 && errno != EEXIST)
			return BPrivate::LastErrorStatus();
	}
	if (mkdir(made.c_str(), mode) == 0)
		return B_OK;
	if (errno != EEXIST)
		return BPrivate::LastErrorStatus();
	// stat() follows links, so an existing link to a folder also counts as success.
	struct stat st;
	if (stat(made.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
		return B_OK;
	return B_FILE_EXISTS;
}
