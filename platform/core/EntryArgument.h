#ifndef FOLDTALLY_PLATFORM_ENTRY_ARGUMENT_H
#define FOLDTALLY_PLATFORM_ENTRY_ARGUMENT_H

#include <Entry.h>

namespace BPrivate {

// Whether an entry that a caller of the kits gave can be used: B_BAD_VALUE
// when it is null, else the entry's own InitCheck(), so that an object set
// to an entry that failed fails with the entry's reason.
inline status_t CheckEntryArgument(const BEntry* entry)
{
	return entry == nullptr ? B_BAD_VALUE : entry->InitCheck();
}

} // namespace BPrivate

#endif
