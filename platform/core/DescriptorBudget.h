#ifndef FOLDTALLY_PLATFORM_DESCRIPTOR_BUDGET_H
#define FOLDTALLY_PLATFORM_DESCRIPTOR_BUDGET_H

#include <cstddef>

namespace BPrivate {

// How many descriptors the cache of directory descriptors may keep open:
// what the process really has free now (not what its limit allows), less a
// reserve for the rest of the process, within fixed bounds.
size_t DescriptorBudget();

} // namespace BPrivate

#endif
