#include "DiffCommandLine.h"

#include <charconv>

#include "ExcludeRules.h"
#include "QuotedText.h"

namespace {

constexpr int32 kMostJobs = 1024;

DiffCommandLine Refused(std::string message)
{
	DiffCommandLine line;
	line.action = DiffCommandLine::Action::UsageError;
	line.error = std::move(message);
	return line;
}

bool ParseCount(const std::string& text, int32 least, int32 most, int32* count)
{
	int32 value = 0;
	auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
	if (error != std::errc() || end != text.data() + text.size() || value < least || value > most)
		return false;
	*count = value;
	return true;
}

// Options that take a value, by their long name and their one-letter name
// ('\0' for none).
struct ValueOption {
	const char* name;
	char letter;
};

constexpr ValueOption kValueOptions[] = {
	{"format", '\0'},
	{"color", '\0'},
	{"max-depth", 'L'},
	{"sort", '\0'},
	{"jobs", 'j'},
	{"output", 'o'},
	{"exclude", '\0'},
	{"exclude-from", '\0'},
};

// Splits "--name=VALUE", "--name VALUE", "-xVALUE" and "-x VALUE" of the
// options above. Returns the option's long name, or null when the argument
// is none of them; `value` is then untouched. `missing` tells a value that
// was not given.
const char* SplitValueOption(const std::vector<std::string>& arguments, size_t& i,
	std::string* value, bool* missing)
{
	const std::string& argument = arguments[i];
	*missing = false;
	for (const ValueOption& option : kValueOptions) {
		std::string longForm = std::string("--") + option.name;
		bool isLong = argument == longForm;
		bool isShort = option.letter != '\0' && argument.size() >= 2 && argument[0] == '-'
			&& argument[1] == option.letter;
		if (argument.starts_with(longForm + "=")) {
			*value = argument.substr(longForm.size() + 1);
			return option.name;
		}
		if (isShort && argument.size() > 2) {
			*value = argument.substr(2);
			return option.name;
		}
		if (isLong || isShort) {
			if (i + 1 >= arguments.size())
				*missing = true;
			else
				*value = arguments[++i];
			return option.name;
		}
	}
	return nullptr;
}

// Applies one option that takes a value; an error message, or "".
std::string ApplyValue(DiffCommandLine& line, std::string_view name, const std::string& value)
{
	std::string quoted = QuotedForMessage(value);
	if (name == "format") {
		if (value == "jsonl")
			line.form = DiffCommandLine::Form::kJsonLines;
		else if (value == "text")
			line.form = DiffCommandLine::Form::kTree;
		else
			return "invalid format " + quoted + " (text or jsonl)";
	} else if (name == "color") {
		if (value == "auto")
			line.color = DiffCommandLine::Color::kAuto;
		else if (value == "always")
			line.color = DiffCommandLine::Color::kAlways;
		else if (value == "never")
			line.color = DiffCommandLine::Color::kNever;
		else
			return "invalid color " + quoted + " (auto, always or never)";
	} else if (name == "max-depth") {
		if (!ParseCount(value, 1, INT32_MAX, &line.settings.maxDepth))
			return "invalid depth " + quoted;
	} else if (name == "sort") {
		// The changes are shown in the order of their names; other orders
		// of a listing say nothing about what changed.
		if (value != "name")
			return "invalid sort " + quoted + " (name)";
	} else if (name == "jobs") {
		if (!ParseCount(value, 1, kMostJobs, &line.jobs))
			return "invalid number of jobs " + quoted;
	} else if (name == "exclude") {
		line.settings.excludes.push_back(value);
	} else if (name == "exclude-from") {
		if (status_t status = ReadExcludeFile(value.c_str(), &line.settings.excludes);
			status != B_OK)
			return "cannot read " + quoted + ": " + status_text(status);
	} else if (name == "output") {
		if (value.empty())
			return "the output file name is empty";
		line.output = value;
	}
	return "";
}

} // namespace

DiffCommandLine ParseDiffCommandLine(const std::vector<std::string>& arguments)
{
	DiffCommandLine line;
	std::vector<std::string> operands;
	bool optionsEnded = false;
	for (size_t i = 0; i < arguments.size(); i++) {
		const std::string& argument = arguments[i];
		if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
			operands.push_back(argument);
			continue;
		}
		if (argument == "--") {
			optionsEnded = true;
		} else if (argument == "--help") {
			line.action = DiffCommandLine::Action::Help;
			return line;
		} else if (argument == "--version") {
			line.action = DiffCommandLine::Action::Version;
			return line;
		} else if (argument == "--name-status") {
			line.form = DiffCommandLine::Form::kNameStatus;
		} else if (argument == "-z") {
			line.nulTerminated = true;
		} else if (argument == "--ignore-times") {
			line.settings.ignoreTimes = true;
		} else if (argument == "--desktop") {
			line.desktop = true;
		} else {
			std::string value;
			bool missing = false;
			const char* name = SplitValueOption(arguments, i, &value, &missing);
			if (name == nullptr)
				return Refused("unrecognized option " + QuotedForMessage(argument));
			if (missing)
				return Refused("option " + QuotedForMessage(argument) + " requires an argument");
			if (std::string problem = ApplyValue(line, name, value); !problem.empty())
				return Refused(problem);
		}
	}
	if (operands.size() != 2) {
		DiffCommandLine refused =
			Refused(operands.size() > 2 ? "extra operand " + QuotedForMessage(operands[2])
					: operands.empty()  ? "missing operands OLD and NEW"
										: "missing operand NEW");
		// A file manager that hands over another number of files is told in
		// an alert.
		refused.desktop = line.desktop;
		return refused;
	}
	if (line.nulTerminated && line.form != DiffCommandLine::Form::kNameStatus)
		return Refused("-z goes with --name-status");
	line.before = operands[0];
	line.after = operands[1];
	return line;
}
