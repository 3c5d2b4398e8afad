#ifndef FOLDTALLY_BASE_ENVIRONMENT_BYTES_H
#define FOLDTALLY_BASE_ENVIRONMENT_BYTES_H

#include <cstdint>
#include <cstdlib>

// A number of bytes the environment variable `name` sets (a positive
// decimal number, as the tests give to lower a budget), else `fallback`.
inline uint64_t BytesFromEnvironment(const char* name, uint64_t fallback)
{
	const char* told = getenv(name);
	if (told == nullptr || told[0] == '\0')
		return fallback;
	char* end = nullptr;
	unsigned long long bytes = strtoull(told, &end, 10);
	return end != nullptr && *end == '\0' && bytes > 0 ? bytes : fallback;
}

#endif
