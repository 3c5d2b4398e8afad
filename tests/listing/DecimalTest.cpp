// Integers written in decimal in place, as the JSON forms and the sizes
// write them: every length of number, the edges of both types, and nothing
// written past the end it returns.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "Decimal.h"
#include "FileTime.h"

namespace {

// The text PutDecimal writes, checked against the bytes around it.
template <typename Integer>
std::string DecimalText(Integer value)
{
	char buffer[kMostDecimalBytes + 2];
	std::fill(std::begin(buffer), std::end(buffer), '#');
	char* end = PutDecimal(buffer + 1, value);
	EXPECT_EQ(buffer[0], '#');
	EXPECT_LE(end - (buffer + 1), static_cast<ptrdiff_t>(kMostDecimalBytes));
	EXPECT_EQ(*end, '#') << "wrote past its end";
	return std::string(buffer + 1, end);
}

} // namespace

TEST(PutDecimal, WritesEveryEdgeOfBothTypes)
{
	struct Case {
		int64 value;
		const char* text;
	} signedCases[] = {
		{0, "0"},
		{9, "9"},
		{10, "10"},
		{99, "99"},
		{100, "100"},
		{-1, "-1"},
		{-100, "-100"},
		{99999999, "99999999"},
		{100000000, "100000000"},
		{-100000001, "-100000001"},
		{1735000000123456789, "1735000000123456789"},
		{9999999999999999, "9999999999999999"},
		{10000000000000000, "10000000000000000"},
		{10000000000000001, "10000000000000001"},
		{INT64_MAX, "9223372036854775807"},
		{INT64_MIN, "-9223372036854775808"},
	};
	for (const Case& c : signedCases)
		EXPECT_EQ(DecimalText(c.value), c.text);

	struct UnsignedCase {
		uint64 value;
		const char* text;
	} unsignedCases[] = {
		{0, "0"},
		{7, "7"},
		{4294967295ULL, "4294967295"},
		{4294967296ULL, "4294967296"},
		{UINT64_MAX, "18446744073709551615"},
	};
	for (const UnsignedCase& c : unsignedCases)
		EXPECT_EQ(DecimalText(c.value), c.text);
}

// Every power of ten and its neighbours: each digit count, where the count
// of digits changes, in both types.
TEST(PutDecimal, EveryLengthMatchesTheLibrarysText)
{
	uint64 power = 1;
	for (int digits = 1; digits <= 20; digits++) {
		for (uint64 value : {power - 1, power, power + 1, power * 5 - 1}) {
			if (digits == 20 && value != power - 1 && value != power && value != power + 1)
				continue;
			EXPECT_EQ(DecimalText(value), std::to_string(value));
			if (value <= static_cast<uint64>(INT64_MAX)) {
				int64 negative = -static_cast<int64>(value);
				EXPECT_EQ(DecimalText(negative), std::to_string(negative));
			}
		}
		if (digits < 20)
			power *= 10;
	}
}

namespace {

// The exact number of nanoseconds of `time` in decimal, worked out in 128
// bits.
std::string NanosecondsText(const FileTime& time)
{
	__int128 value = static_cast<__int128>(time.seconds) * kNanosecondsPerSecond + time.nanoseconds;
	bool negative = value < 0;
	unsigned __int128 magnitude = negative ? 0 - static_cast<unsigned __int128>(value)
										   : static_cast<unsigned __int128>(value);
	std::string digits;
	do {
		digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
		magnitude /= 10;
	} while (magnitude != 0);
	return negative ? "-" + digits : digits;
}

} // namespace

// A time as its nanoseconds, at the edges of its seconds and on both sides
// of the epoch: written exactly, within its most bytes, and read back the
// same; a number whose seconds 64 bits cannot hold is refused.
TEST(PutNanoseconds, WritesEveryTimeExactlyAndReadsItBack)
{
	const FileTime times[] = {
		{0, 0},
		{0, 1},
		{0, 999999999},
		{1, 0},
		{-1, 0},
		{-1, 1},
		{-1, 999999999},
		{1735000000, 123456789},
		{-1000000000, 500000000},
		{INT64_MAX, 0},
		{INT64_MAX, 999999999},
		{INT64_MIN, 0},
		{INT64_MIN, 1},
		{INT64_MIN, 999999999},
	};
	for (const FileTime& time : times) {
		char buffer[kMostNanosecondsBytes + 1];
		char* end = PutNanoseconds(buffer, time);
		std::string text(buffer, end);
		EXPECT_LE(text.size(), kMostNanosecondsBytes);
		EXPECT_EQ(text, NanosecondsText(time));
		FileTime read;
		EXPECT_TRUE(ParseNanoseconds(text, &read)) << text;
		EXPECT_EQ(read, time) << text;
	}
	for (const char* text : {"9223372036854775808000000000", "-9223372036854775808000000001", "",
			 "-", "1.5", "+1", "1e9"}) {
		FileTime read;
		EXPECT_FALSE(ParseNanoseconds(text, &read)) << text;
	}
}
