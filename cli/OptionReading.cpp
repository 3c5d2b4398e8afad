/*
 * Sorts the words of a command line into operands, flags and options with values, and checks
 * numbers and exclude globs. ReadArgumentWords drives the reading: it offers an option word to the
 * takeFlag callback, then to FindValueOption, which tries OptionValue on one table row after
 * another, and passes the value found to takeValue. The index `i` goes down that path by
 * reference, so a value given as its own word is not read again as an operand. The number and glob
 * functions stand apart, for use by such callbacks, and store a result only when the input is
 * good.
 */
#include "OptionReading.h"

#include <charconv>
#include <limits>

#include "ExcludeRules.h"
#include "QuotedText.h"

namespace {

// The value of an option given as "--name=VALUE", "--name VALUE", "-xVALUE"
// or "-x VALUE"; false when the argument is not that option.
bool OptionValue(const std::vector<std::string>& arguments, size_t& i, const ValueOption& option,
	std::string* value, bool* missing)
{
	const std::string& argument = arguments[i];
	std::string longForm = std::string("--") + option.longName;
	std::string shortForm =
		option.shortName != nullptr ? std::string("-") + option.shortName : std::string();
	*missing = false;
	// The next word is taken whatever it looks like: "-o --size" makes "--size" the value.
	if (argument == longForm || (!shortForm.empty() && argument == shortForm)) {
		if (i + 1 >= arguments.size()) {
			*missing = true;
			// True although there is no value: the option was recognized, so the search stops and
			// the message is about the missing argument.
			return true;
		}
		*value = arguments[++i];
		return true;
	}
	// The "=" keeps a longer name apart: "--exclude-from=F" does not match "--exclude=". With
	// "--output=" the value is empty, not missing.
	if (argument.starts_with(longForm + "=")) {
		*value = argument.substr(longForm.size() + 1);
		return true;
	}
	// The rest of the word is the value as it stands: "-j8" gives "8", "-L=2" gives "=2".
	if (!shortForm.empty() && argument.size() > shortForm.size()
		&& argument.starts_with(shortForm)) {
		*value = argument.substr(shortForm.size());
		return true;
	}
	return false;
}

} // namespace

bool ParseCount(const std::string& text, int32 most, int32* count)
{
	int32 value = 0;
	auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
	// "8x" parses as 8 but stops before the "x", so the end is compared too. A number too large
	// for int32 is an error here, not capped as in ParseDepth.
	if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > most)
		return false;
	*count = value;
	return true;
}

bool ParseDepth(const std::string& text, int32* depth)
{
	if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
		return false;
	size_t first = text.find_first_not_of('0');
	if (first == std::string::npos)
		return false; // 0
	// Wider than the result, so that 3000000000 is read and then capped to 2147483647. A number
	// beyond int64 too leaves `value` at 0 and is capped by its error code.
	int64 value = 0;
	auto [end, error] = std::from_chars(text.data() + first, text.data() + text.size(), value);
	if (error == std::errc::result_out_of_range
		|| (error == std::errc() && value > std::numeric_limits<int32>::max()))
		value = std::numeric_limits<int32>::max();
	else if (error != std::errc() || end != text.data() + text.size())
		return false;
	*depth = static_cast<int32>(value);
	return true;
}

namespace {

// Gives the end of a sentence, which both callers below put their own beginning to.
std::string GlobProblem(const std::string& glob)
{
	if (glob.empty())
		return "is empty";
	if (GlobNamesNothing(glob))
		return QuotedForMessage(glob) + " names nothing (it is empty without its \"/\")";
	return "";
}

} // namespace

std::string TakeExcludeGlob(const std::string& glob, std::vector<std::string>* globs)
{
	if (std::string problem = GlobProblem(glob); !problem.empty())
		return "the exclude glob " + problem;
	globs->push_back(glob);
	return "";
}

std::string TakeExcludeFile(const std::string& path, std::vector<std::string>* globs)
{
	// Filled and checked apart from `globs`, so a bad glob late in the file leaves the caller's
	// list as it was.
	std::vector<std::string> read;
	if (status_t status = ReadExcludeFile(path.c_str(), &read); status != B_OK)
		return "cannot read the exclude file " + QuotedForMessage(path) + ": "
			+ status_text(status);
	for (const std::string& glob : read) {
		if (std::string problem = GlobProblem(glob); !problem.empty())
			return "the exclude file " + QuotedForMessage(path) + ": a glob " + problem;
	}
	globs->insert(globs->end(), read.begin(), read.end());
	return "";
}

const ValueOption* FindValueOption(std::span<const ValueOption> options,
	const std::vector<std::string>& arguments, size_t& i, std::string* value, bool* missing)
{
	for (const ValueOption& option : options) {
		if (OptionValue(arguments, i, option, value, missing))
			return &option;
	}
	return nullptr;
}

bool NamesOption(std::string_view argument, const char* longName, const char* shortName)
{
	bool isLong =
		longName != nullptr && argument.starts_with("--") && argument.substr(2) == longName;
	bool isShort =
		shortName != nullptr && argument.starts_with("-") && argument.substr(1) == shortName;
	return isLong || isShort;
}

ArgumentsRead ReadArgumentWords(const std::vector<std::string>& arguments,
	std::span<const ValueOption> valueOptions,
	const std::function<bool(std::string_view argument)>& takeFlag,
	const std::function<std::string(std::string_view name, const std::string& value)>& takeValue,
	std::vector<std::string>* operands, std::string* error)
{
	bool optionsEnded = false;
	for (size_t i = 0; i < arguments.size(); i++) {
		// Still names the option word after FindValueOption has moved `i` to its value, which the
		// messages below rely on.
		const std::string& argument = arguments[i];
		if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
			operands->push_back(argument);
			continue;
		}
		if (argument == "--") {
			optionsEnded = true;
		} else if (argument == "--help") {
			// Ends the reading at once: an earlier bad option is still refused, a later one is
			// never seen.
			return ArgumentsRead::kHelp;
		} else if (argument == "--version") {
			return ArgumentsRead::kVersion;
		} else if (!takeFlag(argument)) {
			std::string value;
			bool missing = false;
			const ValueOption* option =
				FindValueOption(valueOptions, arguments, i, &value, &missing);
			if (option == nullptr)
				*error = "unrecognized option " + QuotedForMessage(argument);
			else if (missing)
				*error = "option " + QuotedForMessage(argument) + " requires an argument";
			else
				*error = takeValue(option->longName, value);
			if (!error->empty())
				return ArgumentsRead::kRefused;
		}
	}
	return ArgumentsRead::kAll;
}
