#include <Path.h>

#include <Directory.h>
#include <Entry.h>

#include <unistd.h>

#include <vector>

#include "PathUtilities.h"

BPath::BPath() = default;

BPath::BPath(const char* path, const char* leaf, bool normalize)
{
	SetTo(path, leaf, normalize);
}

BPath::BPath(const BDirectory* directory, const char* leaf, bool normalize)
{
	SetTo(directory, leaf, normalize);
}

BPath::BPath(const BEntry* entry)
{
	SetTo(entry);
}

BPath::BPath(const entry_ref* ref)
{
	SetTo(ref);
}

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
	Unset();
	if (path == nullptr || path[0] == '\0')
		return fStatus = B_BAD_VALUE;
	if (leaf != nullptr && leaf[0] == '/')
		return fStatus = B_BAD_VALUE;

	std::string full;
	if (status_t status = BPrivate::MakeAbsolute(path, &full); status != B_OK)
		return fStatus = status;
	if (leaf != nullptr && leaf[0] != '\0') {
		if (full.back() != '/')
			full += '/';
		full += leaf;
	}
	// The platform's paths never hold ".", ".." or repeated slashes, so
	// such a path is always normalised, asked for or not. Normalising goes
	// through the file system: "link/.." is where the link's target sits,
	// not where the link does. The leaf itself is not followed.
	if (normalize || BPrivate::NeedsNormalizing(full))
		full = BPrivate::CanonicalizeDirectoryPart(full);
	fPath = std::move(full);
	return fStatus = B_OK;
}

status_t BPath::SetTo(const BDirectory* directory, const char* leaf, bool normalize)
{
	Unset();
	if (directory == nullptr)
		return fStatus = B_BAD_VALUE;
	BEntry entry;
	status_t status = directory->GetEntry(&entry);
	if (status != B_OK)
		return fStatus = status;
	BPath directoryPath;
	status = entry.GetPath(&directoryPath);
	if (status != B_OK)
		return fStatus = status;
	return SetTo(directoryPath.Path(), leaf, normalize);
}

status_t BPath::SetTo(const BEntry* entry)
{
	Unset();
	if (entry == nullptr)
		return fStatus = B_BAD_VALUE;
	return fStatus = entry->GetPath(this);
}

status_t BPath::SetTo(const entry_ref* ref)
{
	Unset();
	if (ref == nullptr || ref->name == nullptr)
		return fStatus = B_BAD_VALUE;
	std::string full = ref->directory_path;
	if (full.empty() || full.back() != '/')
		full += '/';
	full += ref->name;
	return SetTo(full.c_str());
}

void BPath::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
}

status_t BPath::InitCheck() const
{
	return fStatus;
}

status_t BPath::Append(const char* path, bool normalize)
{
	if (fStatus != B_OK)
		return fStatus;
	if (path == nullptr || path[0] == '/')
		return B_BAD_VALUE;
	if (path[0] == '\0')
		return B_OK;
	std::string base = fPath;
	return SetTo(base.c_str(), path, normalize);
}

const char* BPath::Path() const
{
	return fStatus == B_OK ? fPath.c_str() : nullptr;
}

const char* BPath::Leaf() const
{
	if (fStatus != B_OK)
		return nullptr;
	if (fPath == "/")
		return "";
	return fPath.c_str() + fPath.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fPath == "/") {
		parent->Unset();
		return B_ENTRY_NOT_FOUND;
	}
	size_t slash = fPath.rfind('/');
	std::string up = slash == 0 ? std::string("/") : fPath.substr(0, slash);
	return parent->SetTo(up.c_str());
}

bool BPath::operator==(const BPath& other) const
{
	return fStatus == other.fStatus && fPath == other.fPath;
}
