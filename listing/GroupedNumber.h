#ifndef FOLDTALLY_GROUPED_NUMBER_H
#define FOLDTALLY_GROUPED_NUMBER_H

#include <string>

#include <SupportDefs.h>

// 1234567 as "1,234,567", for counts shown to the user.
std::string GroupedNumber(int64 value);
// The same for a sum that may pass 2^63.
std::string GroupedUnsigned(uint64 value);

#endif
