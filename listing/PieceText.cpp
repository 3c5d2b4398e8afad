#include "PieceText.h"

#include <algorithm>

// Grows to the room asked for, and at least doubles: a piece outgrows its
// first room only when its estimate fell short, and then by little.
void PieceText::Grow(size_t bytes)
{
	size_t capacity = std::max(fSize + bytes, 2 * fCapacity);
	auto grown = std::make_unique_for_overwrite<char[]>(capacity);
	if (fSize > 0)
		memcpy(grown.get(), fBytes.get(), fSize);
	fBytes = std::move(grown);
	fCapacity = capacity;
}
