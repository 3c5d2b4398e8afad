#ifndef FOLDTALLY_CLI_OPTION_READING_H
#define FOLDTALLY_CLI_OPTION_READING_H

// What foldtally-list's and foldtally-diff's command lines read alike: the
// words in order (operands, flags, options that take a value, --help and
// --version), whole numbers and values named by a word.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <SupportDefs.h>

// More threads than this help no file system.
constexpr int32 kMostJobs = 1024;

// A whole decimal number from 1 to `most`.
bool ParseCount(const std::string& text, int32 most, int32* count);
// A number of levels, 1 or more: one beyond any tree's depth (more than
// 2147483647) is as many as there are, and taken as that.
bool ParseDepth(const std::string& text, int32* depth);
// --exclude=GLOB and --exclude-from=FILE, taken into `globs`: "" when they
// are, else what is wrong (an empty glob, one that names nothing once its
// anchor is dropped, a file that cannot be read).
std::string TakeExcludeGlob(const std::string& glob, std::vector<std::string>* globs);
std::string TakeExcludeFile(const std::string& path, std::vector<std::string>* globs);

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

// Whether the argument is "--longName" or "-shortName" (either may be null
// for none).
bool NamesOption(std::string_view argument, const char* longName, const char* shortName);

// How the reading of the words ended.
enum class ArgumentsRead {
	kAll,
	kHelp,
	kVersion,
	kRefused
};

// Reads the words in order: an operand (a word that does not begin with
// "-", "-" itself, and every word after "--") goes to `operands`; "--help"
// and "--version" end the reading; then `takeFlag(argument)` is asked
// whether the argument is a flag it took; else it is an option among
// `valueOptions`, whose value `takeValue(name, value)` takes and answers
// with a usage error or "". A usage error ends the reading too, in `error`.
ArgumentsRead ReadArgumentWords(const std::vector<std::string>& arguments,
	std::span<const ValueOption> valueOptions,
	const std::function<bool(std::string_view argument)>& takeFlag,
	const std::function<std::string(std::string_view name, const std::string& value)>& takeValue,
	std::vector<std::string>* operands, std::string* error);

// A command line that refuses: the usage error alone.
template <typename Line>
Line RefusedLine(std::string message)
{
	Line line;
	line.action = Line::Action::UsageError;
	line.error = std::move(message);
	return line;
}

// An option that takes no value, by its long name and its short one (null
// for none), and what it sets in the command line.
template <typename Line>
struct FlagOption {
	const char* longName;
	const char* shortName;
	void (*set)(Line& line);
};

// ReadArgumentWords() over a table of flags, into `line`: false when the
// reading ended early, with `line` saying why (Help, Version, or
// UsageError with nothing else taken but the error).
template <typename Line>
bool ReadArguments(const std::vector<std::string>& arguments,
	std::span<const FlagOption<Line>> flags, std::span<const ValueOption> valueOptions,
	const std::function<std::string(std::string_view name, const std::string& value)>& takeValue,
	Line& line, std::vector<std::string>* operands)
{
	auto takeFlag = [&](std::string_view argument) {
		for (const FlagOption<Line>& flag : flags) {
			if (NamesOption(argument, flag.longName, flag.shortName)) {
				flag.set(line);
				return true;
			}
		}
		return false;
	};
	std::string error;
	switch (ReadArgumentWords(arguments, valueOptions, takeFlag, takeValue, operands, &error)) {
		case ArgumentsRead::kAll:
			return true;
		case ArgumentsRead::kHelp:
			line.action = Line::Action::Help;
			break;
		case ArgumentsRead::kVersion:
			line.action = Line::Action::Version;
			break;
		case ArgumentsRead::kRefused:
			line = RefusedLine<Line>(std::move(error));
			break;
	}
	return false;
}

#endif
