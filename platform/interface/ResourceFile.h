#ifndef FOLDTALLY_PLATFORM_RESOURCE_FILE_H
#define FOLDTALLY_PLATFORM_RESOURCE_FILE_H

#include <vector>

#include <SupportDefs.h>

#include "ResourceFormat.h"

class BFile;

namespace BPrivate {

// The resources an application file carries after its ELF image, read once
// into memory so that the file may be closed or moved afterwards.
class ResourceFile {
public:
	ResourceFile() = default;

	// B_OK with no resources for an ELF file that carries none; an error
	// for a file that cannot be read, is not ELF, or whose resources are
	// damaged.
	status_t SetTo(BFile* file);
	status_t InitCheck() const { return fStatus; }

	// The resource of `type` named `name`, or nullptr; owned by this object.
	const Resource* Find(type_code type, const char* name) const;

private:
	std::vector<Resource> fResources;
	status_t fStatus = B_NO_INIT;
};

} // namespace BPrivate

#endif
