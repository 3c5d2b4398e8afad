#include <AppFileInfo.h>

#include <cstring>

#include <Bitmap.h>
#include <File.h>

#include "GenericAppIcon.h"
#include "ResourceFile.h"

using BPrivate::Resource;
using BPrivate::ResourceTypeCode;

namespace {

constexpr type_code kLargeIconType = ResourceTypeCode("ICON");
constexpr type_code kMiniIconType = ResourceTypeCode("MICN");
constexpr type_code kMimeStringType = ResourceTypeCode("MIMS");
constexpr type_code kAppFlagsType = ResourceTypeCode("APPF");
constexpr type_code kVersionType = ResourceTypeCode("APPV");

constexpr const char* kLargeIconName = "BEOS:L:STD_ICON";
constexpr const char* kMiniIconName = "BEOS:M:STD_ICON";
constexpr const char* kSignatureName = "BEOS:APP_SIG";
constexpr const char* kTypeName = "BEOS:TYPE";
constexpr const char* kAppFlagsName = "BEOS:APP_FLAGS";
constexpr const char* kVersionName = "BEOS:APP_VERSION";

// A version record as the file stores it: five little-endian words and the
// two NUL-padded texts.
constexpr size_t kVersionRecordSize =
	5 * 4 + sizeof(version_info::short_info) + sizeof(version_info::long_info);

// B_OK when `icon` is a colour-mapped bitmap of exactly the size `which`.
status_t CheckIconBitmap(const BBitmap* icon, icon_size which)
{
	if (icon == nullptr || (which != B_LARGE_ICON && which != B_MINI_ICON)
		|| icon->InitCheck() != B_OK)
		return B_BAD_VALUE;
	const float last = static_cast<float>(which - 1);
	if (icon->Bounds() != BRect(0, 0, last, last) || icon->ColorSpace() != B_CMAP8)
		return B_BAD_VALUE;
	return B_OK;
}

// Copies `which` rows of `which` pixels into `icon`, whose rows may be
// padded.
void FillIcon(BBitmap* icon, icon_size which, const uint8* pixels)
{
	for (int32 row = 0; row < which; row++)
		icon->SetBits(pixels + row * which, which, row * icon->BytesPerRow(), B_CMAP8);
}

// Copies the NUL-terminated string resource into `text`, which holds
// B_MIME_TYPE_LENGTH bytes.
status_t CopyMimeString(const Resource& resource, char* text)
{
	const size_t length =
		strnlen(reinterpret_cast<const char*>(resource.data.data()), resource.data.size());
	if (length >= static_cast<size_t>(B_MIME_TYPE_LENGTH))
		return B_BAD_VALUE;
	memcpy(text, resource.data.data(), length);
	text[length] = '\0';
	return B_OK;
}

} // namespace

BAppFileInfo::BAppFileInfo() :
	fResources(std::make_unique<BPrivate::ResourceFile>())
{
}

BAppFileInfo::BAppFileInfo(BFile* file) :
	BAppFileInfo()
{
	SetTo(file);
}

BAppFileInfo::~BAppFileInfo() = default;

// Reads the file's resources now: the object does not keep `file`, which
// the caller may close afterwards. The status is the file's own; a file
// without resources, or with damaged ones, shows in the getters instead.
status_t BAppFileInfo::SetTo(BFile* file)
{
	fResources->SetTo(file);
	fStatus = file != nullptr ? file->InitCheck() : B_BAD_VALUE;
	return fStatus;
}

status_t BAppFileInfo::InitCheck() const
{
	return fStatus;
}

// The resource of `type` named `name` through `resource`; the reason when
// there is none.
status_t BAppFileInfo::FindResource(type_code type, const char* name,
	const Resource** resource) const
{
	*resource = nullptr;
	if (fStatus != B_OK)
		return fStatus;
	if (fResources->InitCheck() != B_OK)
		return fResources->InitCheck();
	*resource = fResources->Find(type, name);
	return *resource != nullptr ? B_OK : B_NAME_NOT_FOUND;
}

status_t BAppFileInfo::GetIcon(BBitmap* icon, icon_size which) const
{
	status_t status = CheckIconBitmap(icon, which);
	if (status != B_OK)
		return status;
	const Resource* resource = nullptr;
	status = which == B_LARGE_ICON ? FindResource(kLargeIconType, kLargeIconName, &resource)
								   : FindResource(kMiniIconType, kMiniIconName, &resource);
	if (status != B_OK)
		return status;
	if (resource->data.size() != static_cast<size_t>(which * which))
		return B_BAD_VALUE;
	FillIcon(icon, which, resource->data.data());
	return B_OK;
}

// The file's own icon, or the generic application icon when the file has
// none or cannot be read. Fails only for an unsuitable bitmap.
status_t BAppFileInfo::GetTrackerIcon(BBitmap* icon, icon_size which) const
{
	const status_t status = CheckIconBitmap(icon, which);
	if (status != B_OK)
		return status;
	// A file that could not be opened has no icon to show, not even the
	// generic one: the bitmap keeps what it holds.
	if (fStatus != B_OK)
		return fStatus;
	if (GetIcon(icon, which) == B_OK)
		return B_OK;
	FillIcon(icon, which, BPrivate::GenericAppIcon(which).pixels.data());
	return B_OK;
}

status_t BAppFileInfo::GetMimeString(const char* name, char* text) const
{
	if (text == nullptr)
		return B_BAD_VALUE;
	const Resource* resource = nullptr;
	const status_t status = FindResource(kMimeStringType, name, &resource);
	if (status != B_OK)
		return status;
	return CopyMimeString(*resource, text);
}

status_t BAppFileInfo::GetSignature(char* signature) const
{
	return GetMimeString(kSignatureName, signature);
}

status_t BAppFileInfo::GetType(char* type) const
{
	return GetMimeString(kTypeName, type);
}

status_t BAppFileInfo::GetAppFlags(uint32* flags) const
{
	if (flags == nullptr)
		return B_BAD_VALUE;
	const Resource* resource = nullptr;
	const status_t status = FindResource(kAppFlagsType, kAppFlagsName, &resource);
	if (status != B_OK)
		return status;
	if (resource->data.size() != sizeof(uint32))
		return B_BAD_VALUE;
	*flags = BPrivate::ReadLittle32(resource->data.data());
	return B_OK;
}

status_t BAppFileInfo::GetVersionInfo(version_info* info, version_kind kind) const
{
	if (info == nullptr || (kind != B_APP_VERSION_KIND && kind != B_SYSTEM_VERSION_KIND))
		return B_BAD_VALUE;
	const Resource* resource = nullptr;
	const status_t status = FindResource(kVersionType, kVersionName, &resource);
	if (status != B_OK)
		return status;
	const size_t offset = kind * kVersionRecordSize;
	if (resource->data.size() < offset + kVersionRecordSize)
		return B_BAD_VALUE;
	const uint8* record = resource->data.data() + offset;
	uint32* numbers[] = {&info->major, &info->middle, &info->minor, &info->variety,
		&info->internal};
	for (uint32* number : numbers) {
		*number = BPrivate::ReadLittle32(record);
		record += 4;
	}
	memcpy(info->short_info, record, sizeof(info->short_info));
	info->short_info[sizeof(info->short_info) - 1] = '\0';
	record += sizeof(info->short_info);
	memcpy(info->long_info, record, sizeof(info->long_info));
	info->long_info[sizeof(info->long_info) - 1] = '\0';
	return B_OK;
}
