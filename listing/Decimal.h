#ifndef FOLDTALLY_DECIMAL_H
#define FOLDTALLY_DECIMAL_H

// Integers in decimal, written in place: the JSON forms write a dozen
// numbers for every entry, the text its sizes. Inline, since those calls
// are most of what the forms' inner loops make.

#include <bit>
#include <cstring>

#include <SupportDefs.h>

// The most bytes PutDecimal writes: UINT64_MAX's 20 digits, or INT64_MIN's
// 19 and its sign.
constexpr size_t kMostDecimalBytes = 20;

// The two decimal digits of each value below 100, side by side.
extern const char kTwoDigits[201];

namespace decimal {

inline constexpr uint32 kPowersOfTen[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
	100000000, 1000000000};
constexpr uint32 kTenThousand = 10000;
constexpr uint32 kHundredMillion = 100000000;
constexpr uint64 kTenToTheSixteen = 10000000000000000ULL;

// The number of digits of `value`: from its bit length, log10(2) being
// about 1233 / 4096, then one comparison to settle the guess.
inline int DigitCount(uint32 value)
{
	uint32 nonZero = value | 1;
	int guess = (static_cast<int>(std::bit_width(nonZero)) * 1233) >> 12;
	return guess + 1 - (nonZero < kPowersOfTen[guess] ? 1 : 0);
}

inline void PutTwoDigits(char* at, uint32 value)
{
	memcpy(at, kTwoDigits + 2 * value, 2);
}

// A value below 10^8 in exactly eight digits, leading zeros kept: two
// halves of four digits, each two pairs, worked out side by side rather
// than in one chain of divisions.
inline void PutEightDigits(char* at, uint32 value)
{
	uint32 high = value / kTenThousand;
	uint32 low = value % kTenThousand;
	PutTwoDigits(at, high / 100);
	PutTwoDigits(at + 2, high % 100);
	PutTwoDigits(at + 4, low / 100);
	PutTwoDigits(at + 6, low % 100);
}

// A value below 10^8, its digits from the end two at a time.
inline char* PutBelowHundredMillion(char* at, uint32 value)
{
	char* end = at + DigitCount(value);
	char* digit = end;
	while (value >= 100) {
		digit -= 2;
		PutTwoDigits(digit, value % 100);
		value /= 100;
	}
	if (value >= 10)
		PutTwoDigits(digit - 2, value);
	else
		digit[-1] = static_cast<char>('0' + value);
	return end;
}

} // namespace decimal

// Writes the value's digits at `at`; returns the end. In chunks of eight
// digits: the long numbers of the JSON forms (times in nanoseconds have 19
// digits) then take three divisions by constants, not nine in one chain.
inline char* PutDecimal(char* at, uint64 value)
{
	using namespace decimal;
	if (value < kHundredMillion)
		return PutBelowHundredMillion(at, static_cast<uint32>(value));
	if (value < kTenToTheSixteen) {
		at = PutBelowHundredMillion(at, static_cast<uint32>(value / kHundredMillion));
		PutEightDigits(at, static_cast<uint32>(value % kHundredMillion));
		return at + 8;
	}
	at = PutBelowHundredMillion(at, static_cast<uint32>(value / kTenToTheSixteen));
	uint64 rest = value % kTenToTheSixteen;
	PutEightDigits(at, static_cast<uint32>(rest / kHundredMillion));
	PutEightDigits(at + 8, static_cast<uint32>(rest % kHundredMillion));
	return at + 16;
}

// The same with a '-' before a negative value.
inline char* PutDecimal(char* at, int64 value)
{
	if (value >= 0)
		return PutDecimal(at, static_cast<uint64>(value));
	*at = '-';
	// The magnitude taken without overflow, INT64_MIN's too.
	return PutDecimal(at + 1, 0 - static_cast<uint64>(value));
}

#endif
