#ifndef FOLDTALLY_PLATFORM_APP_FILE_INFO_H
#define FOLDTALLY_PLATFORM_APP_FILE_INFO_H

#include <memory>

#include <SupportDefs.h>

class BBitmap;
class BFile;

enum icon_size {
	B_LARGE_ICON = 32,
	B_MINI_ICON = 16,
};

enum version_kind {
	B_APP_VERSION_KIND = 0,
	B_SYSTEM_VERSION_KIND = 1,
};

struct version_info {
	uint32 major;
	uint32 middle;
	uint32 minor;
	uint32 variety;
	uint32 internal;
	char short_info[64];
	char long_info[256];
};

constexpr int B_MIME_TYPE_LENGTH = 256;

namespace BPrivate {
class ResourceFile;
struct Resource;
} // namespace BPrivate

// The application information that an application file carries in its
// resources: icons, signature, version, flags.
class BAppFileInfo {
public:
	BAppFileInfo();
	BAppFileInfo(BFile* file);
	BAppFileInfo(const BAppFileInfo&) = delete;
	BAppFileInfo& operator=(const BAppFileInfo&) = delete;
	~BAppFileInfo();

	status_t SetTo(BFile* file);
	status_t InitCheck() const;

	status_t GetIcon(BBitmap* icon, icon_size which) const;
	// The icon the file manager shows for the file: its own icon, or the
	// generic application icon when it has none.
	status_t GetTrackerIcon(BBitmap* icon, icon_size which) const;
	status_t GetSignature(char* signature) const;
	status_t GetType(char* type) const;
	status_t GetAppFlags(uint32* flags) const;
	status_t GetVersionInfo(version_info* info, version_kind kind) const;

private:
	status_t FindResource(type_code type, const char* name,
		const BPrivate::Resource** resource) const;
	status_t GetMimeString(const char* name, char* text) const;

	std::unique_ptr<BPrivate::ResourceFile> fResources;
	status_t fStatus = B_NO_INIT;
};

#endif
