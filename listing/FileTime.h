#ifndef FOLDTALLY_FILE_TIME_H
#define FOLDTALLY_FILE_TIME_H

// A time as the file system keeps it: whole seconds since the epoch and the
// nanoseconds beyond them. Nanoseconds alone in 64 bits hold only the years
// 1677 to 2262, and file systems keep times beyond (ext4 to 2446): the forms
// write the exact number of nanoseconds in decimal, however long, worked
// out from the two parts.

#include <charconv>
#include <ctime>
#include <string_view>

#include <SupportDefs.h>

#include "Decimal.h"
#include "ListingVocabulary.h"

// Packed to 12 bytes, so that an entry's three times take 36.
struct [[gnu::packed, gnu::aligned(4)]] FileTime
{
	int64 seconds = 0;
	uint32 nanoseconds = 0; // below 10^9

	bool operator==(const FileTime&) const = default;
};

constexpr int64 kNanosecondsPerSecond = 1000000000;

// A time the file system does not keep.
constexpr FileTime kNoFileTime {INT64_MIN, 0};

inline FileTime FileTimeOf(const timespec& time)
{
	return {static_cast<int64>(time.tv_sec), static_cast<uint32>(time.tv_nsec)};
}

inline FileTime FileTimeOfNanoseconds(int64 nanoseconds)
{
	return {FloorDivide(nanoseconds, kNanosecondsPerSecond),
		static_cast<uint32>(FloorRemainder(nanoseconds, kNanosecondsPerSecond))};
}

// The time in nanoseconds where 64 bits hold it, else the nearest value they
// hold: in the same order as the times (those beyond 2262 tie), for
// sorting.
inline int64 SortableNanoseconds(const FileTime& time)
{
	constexpr int64 kMostSeconds = INT64_MAX / kNanosecondsPerSecond;
	if (time.seconds > kMostSeconds)
		return INT64_MAX;
	if (time.seconds < -kMostSeconds)
		return INT64_MIN;
	return time.seconds * kNanosecondsPerSecond + time.nanoseconds;
}

// The most bytes PutNanoseconds writes: a sign, 19 digits of seconds and 9
// of nanoseconds.
constexpr size_t kMostNanosecondsBytes = 29;

// Writes the time as its exact number of nanoseconds since the epoch, in
// decimal (a '-' before a time before the epoch); returns the end.
inline char* PutNanoseconds(char* at, const FileTime& time)
{
	// The magnitude as its seconds and the nanoseconds beyond.
	uint64 high;
	uint32 low;
	if (time.seconds >= 0) {
		high = static_cast<uint64>(time.seconds);
		low = time.nanoseconds;
	} else {
		*at++ = '-';
		uint64 magnitude = 0 - static_cast<uint64>(time.seconds);
		if (time.nanoseconds == 0) {
			high = magnitude;
			low = 0;
		} else {
			high = magnitude - 1;
			low = static_cast<uint32>(kNanosecondsPerSecond) - time.nanoseconds;
		}
	}
	if (high == 0)
		return PutDecimal(at, static_cast<uint64>(low));
	at = PutDecimal(at, high);
	*at++ = static_cast<char>('0' + low / decimal::kHundredMillion);
	decimal::PutEightDigits(at, low % decimal::kHundredMillion);
	return at + 8;
}

// Reads an integer number of nanoseconds written as PutNanoseconds writes
// it (any number of digits, an optional '-'). False for anything else or a
// time whose seconds 64 bits cannot hold.
inline bool ParseNanoseconds(std::string_view text, FileTime* time)
{
	bool negative = !text.empty() && text.front() == '-';
	if (negative)
		text.remove_prefix(1);
	if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
		return false;
	size_t split = text.size() > 9 ? text.size() - 9 : 0;
	uint64 high = 0;
	uint32 low = 0;
	std::string_view highText = text.substr(0, split);
	std::string_view lowText = text.substr(split);
	if (!highText.empty()) {
		auto [end, error] =
			std::from_chars(highText.data(), highText.data() + highText.size(), high);
		if (error != std::errc())
			return false;
	}
	std::from_chars(lowText.data(), lowText.data() + lowText.size(), low);
	if (!negative) {
		if (high > static_cast<uint64>(INT64_MAX))
			return false;
		*time = {static_cast<int64>(high), low};
		return true;
	}
	if (low == 0) {
		if (high > static_cast<uint64>(INT64_MAX) + 1)
			return false;
		*time = {static_cast<int64>(0 - high), 0};
		return true;
	}
	// The seconds are -(high + 1), down to INT64_MIN.
	if (high > static_cast<uint64>(INT64_MAX))
		return false;
	*time = {-static_cast<int64>(high) - 1, static_cast<uint32>(kNanosecondsPerSecond) - low};
	return true;
}

#endif
