/*
 * Prints a 64-bit integer in decimal, then copies its digits with a comma before each full group
 * of three counted from the right.
 */
#include "GroupedNumber.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

std::string Grouped(const char* digits)
{
	std::string grouped;
	size_t length = strlen(digits);
	for (size_t i = 0; i < length; i++) {
		// In "-123456", i = 1 leaves six characters, but the '-' before it stops a comma:
		// "-123,456".
		if (i > 0 && (length - i) % 3 == 0 && digits[i - 1] != '-')
			grouped += ',';
		grouped += digits[i];
	}
	return grouped;
}

} // namespace

std::string GroupedNumber(int64 value)
{
	// The longest int64 text takes 20 characters and the terminator.
	char digits[32];
	snprintf(digits, sizeof(digits), "%" PRId64, value);
	return Grouped(digits);
}

std::string GroupedUnsigned(uint64 value)
{
	char digits[32];
	snprintf(digits, sizeof(digits), "%" PRIu64, value);
	return Grouped(digits);
}
