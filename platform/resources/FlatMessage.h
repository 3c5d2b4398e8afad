#ifndef FOLDTALLY_PLATFORM_FLAT_MESSAGE_H
#define FOLDTALLY_PLATFORM_FLAT_MESSAGE_H

#include <vector>

#include <SupportDefs.h>

namespace BPrivate {

// The header of a flattened message, as it sits in a file's resources.
struct FlatMessageHeader {
	uint32 size = 0; // of the whole flattened message
	uint32 what = 0;
	uint8 flags = 0;
	bool hasFields = false;
};

// A message with `what` and no fields, flattened.
std::vector<uint8> FlattenEmptyMessage(uint32 what);

// Reads the header of the flattened message in `data`; B_BAD_VALUE unless
// it starts with the magic, its size fits and its check sum holds.
status_t ReadFlatMessageHeader(const uint8* data, size_t size, FlatMessageHeader* header);

} // namespace BPrivate

#endif
