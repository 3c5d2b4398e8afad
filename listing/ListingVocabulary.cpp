/*
 * Maps entry kinds to names and back through one table indexed by enum value.
 */
#include "ListingVocabulary.h"

#include <iterator>

namespace {

// In the enum's order.
constexpr const char* kKindNames[] = {
	"file",
	"dir",
	"link",
	"fifo",
	"socket",
	"char",
	"block",
	"unknown",
};
// A kind inserted before kUnknown without its name fails here.
static_assert(std::size(kKindNames) == static_cast<size_t>(EntryKind::kUnknown) + 1);

} // namespace

const char* KindName(EntryKind kind)
{
	size_t index = static_cast<size_t>(kind);
	return index < std::size(kKindNames) ? kKindNames[index] : "unknown";
}

bool KindFromName(std::string_view name, EntryKind* kind)
{
	for (size_t index = 0; index < std::size(kKindNames); index++) {
		if (name == kKindNames[index]) {
			*kind = static_cast<EntryKind>(index);
			return true;
		}
	}
	// An unmatched name leaves *kind as it was.
	return false;
}
