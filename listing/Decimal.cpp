#include "Decimal.h"

#include <bit>
#include <cstring>

const char kTwoDigits[201] = "00010203040506070809101112131415161718192021222324"
							 "25262728293031323334353637383940414243444546474849"
							 "50515253545556575859606162636465666768697071727374"
							 "75767778798081828384858687888990919293949596979899";

namespace {

constexpr uint64 kPowersOfTen[20] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL,
	10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL, 1000000000000ULL,
	10000000000000ULL, 100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL,
	100000000000000000ULL, 1000000000000000000ULL, 10000000000000000000ULL};

// The number of digits of `value`: from its bit length, log10(2) being
// about 1233 / 4096, then one comparison to settle the guess.
int DigitCount(uint64 value)
{
	uint64 nonZero = value | 1;
	int guess = (static_cast<int>(std::bit_width(nonZero)) * 1233) >> 12;
	return guess + 1 - (nonZero < kPowersOfTen[guess] ? 1 : 0);
}

} // namespace

// The digits are made two at a time from the end, a division by 100 each:
// half the divisions of one digit at a time.
char* PutDecimal(char* at, uint64 value)
{
	char* end = at + DigitCount(value);
	char* digit = end;
	while (value >= 100) {
		uint64 pair = value % 100;
		value /= 100;
		digit -= 2;
		memcpy(digit, kTwoDigits + 2 * pair, 2);
	}
	if (value >= 10) {
		memcpy(digit - 2, kTwoDigits + 2 * value, 2);
	} else {
		digit[-1] = static_cast<char>('0' + value);
	}
	return end;
}

char* PutDecimal(char* at, int64 value)
{
	if (value >= 0)
		return PutDecimal(at, static_cast<uint64>(value));
	*at = '-';
	// The magnitude taken without overflow, INT64_MIN's too.
	return PutDecimal(at + 1, 0 - static_cast<uint64>(value));
}
