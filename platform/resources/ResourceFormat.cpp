/*
 * Turns type codes into text and computes the check sum that ends the info table.
 */
#include "ResourceFormat.h"

namespace BPrivate {

std::string ResourceTypeName(type_code type)
{
	std::string name;
	for (int shift = 24; shift >= 0; shift -= 8)
		name += static_cast<char>(type >> shift & 0xff);
	return name;
}

uint32 ResourceCheckSum(const uint8* data, size_t size)
{
	uint32 sum = 0;
	size_t i = 0;
	for (; i + 4 <= size; i += 4) {
		sum += static_cast<uint32>(data[i]) << 24 | static_cast<uint32>(data[i + 1]) << 16
			| static_cast<uint32>(data[i + 2]) << 8 | static_cast<uint32>(data[i + 3]);
	}
	// At most three bytes remain; 01 02 becomes 0x0102, not shifted up to the word's high end.
	uint32 tail = 0;
	for (; i < size; i++)
		tail = tail << 8 | data[i];
	return sum + tail;
}

} // namespace BPrivate
