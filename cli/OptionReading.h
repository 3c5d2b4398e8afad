#ifndef FOLDTALLY_CLI_OPTION_READING_H
#define FOLDTALLY_CLI_OPTION_READING_H

// What foldtally-list's and foldtally-diff's command lines read alike: whole
// numbers, values named by a word, and options that take a value.

#include <span>
#include <string>
#include <vector>

#include <SupportDefs.h>

// More threads than this help no file system.
constexpr int32 kMostJobs = 1024;

// A whole decimal number from 1 to `most`.
bool ParseCount(const std::string& text, int32 most, int32* count);

// A value of an option, by the word that names it on the command line.
template <typename Value>
struct NamedValue {
	const char* name;
	Value value;
};

// The value that `text` names among `known`; false when it names none.
template <typename Value, size_t kCount>
bool ParseNamed(const std::string& text, const NamedValue<Value> (&known)[kCount], Value* value)
{
	for (const NamedValue<Value>& candidate : known) {
		if (text == candidate.name) {
			*value = candidate.value;
			return true;
		}
	}
	return false;
}

// An option that takes a value, by its long name and its short one (null
// for none).
struct ValueOption {
	const char* longName;
	const char* shortName;
};

// The option among `options` that the argument at `i` is, given as
// "--name=VALUE", "--name VALUE", "-xVALUE" or "-x VALUE", with its value
// (`i` moved past a value given apart); null when it is none of them, and
// `value` is then untouched. `missing` tells a value that was not given.
const ValueOption* FindValueOption(std::span<const ValueOption> options,
	const std::vector<std::string>& arguments, size_t& i, std::string* value, bool* missing);

#endif
