#ifndef FOLDTALLY_PLATFORM_RESOURCE_BLOCK_H
#define FOLDTALLY_PLATFORM_RESOURCE_BLOCK_H

#include <vector>

#include "ResourceFormat.h"

namespace BPrivate {

// The resources block holding `resources`, their data in the given order.
// The info table lists the types in the order they first appear.
std::vector<uint8> MakeResourceBlock(const std::vector<Resource>& resources);

// Reads the resources of the block `data` of `size` bytes into `resources`,
// in the order of the info table. Tolerant of what older writers left: an
// index table may end before the resource count (at the fill pattern or the
// unknown section), and info entries naming a missing or an already used
// index entry are skipped. A block without the magic, with fields pointing
// outside it, or whose info table fails its check sum is refused.
status_t ParseResourceBlock(const uint8* data, size_t size, std::vector<Resource>* resources);

} // namespace BPrivate

#endif
