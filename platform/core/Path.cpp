#include <Path.h>

#include "PathUtilities.h"

BPath::BPath() = default;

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

void BPath::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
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
