#ifndef FOLDTALLY_DECIMAL_H
#define FOLDTALLY_DECIMAL_H

// Integers in decimal, written in place: the JSON forms write a dozen
// numbers for every entry, the text its sizes.

#include <SupportDefs.h>

// The most bytes PutDecimal writes: UINT64_MAX's 20 digits, or INT64_MIN's
// 19 and its sign.
constexpr size_t kMostDecimalBytes = 20;

// Writes the value's digits (and a '-' before a negative one) at `at`;
// returns the end.
char* PutDecimal(char* at, uint64 value);
char* PutDecimal(char* at, int64 value);

// The two decimal digits of each value below 100, side by side.
extern const char kTwoDigits[201];

#endif
