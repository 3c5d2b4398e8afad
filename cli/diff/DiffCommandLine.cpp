#include "DiffCommandLine.h"

#include <cstdint>

#include "ExcludeRules.h"
#include "OptionReading.h"
#include "QuotedText.h"

namespace {

DiffCommandLine Refused(std::string message)
{
	DiffCommandLine line;
	line.action = DiffCommandLine::Action::UsageError;
	line.error = std::move(message);
	return line;
}

constexpr NamedValue<DiffCommandLine::Form> kForms[] = {
	{"text", DiffCommandLine::Form::kTree},
	{"jsonl", DiffCommandLine::Form::kJsonLines},
};

constexpr NamedValue<DiffCommandLine::Color> kColors[] = {
	{"auto", DiffCommandLine::Color::kAuto},
	{"always", DiffCommandLine::Color::kAlways},
	{"never", DiffCommandLine::Color::kNever},
};

constexpr ValueOption kValueOptions[] = {
	{"format", nullptr},
	{"color", nullptr},
	{"max-depth", "L"},
	{"sort", nullptr},
	{"jobs", "j"},
	{"output", "o"},
	{"exclude", nullptr},
	{"exclude-from", nullptr},
};

// Applies one option that takes a value; an error message, or "".
std::string ApplyValue(DiffCommandLine& line, std::string_view name, const std::string& value)
{
	std::string quoted = QuotedForMessage(value);
	if (name == "format") {
		if (!ParseNamed(value, kForms, &line.form))
			return "invalid format " + quoted + " (text or jsonl)";
	} else if (name == "color") {
		if (!ParseNamed(value, kColors, &line.color))
			return "invalid color " + quoted + " (auto, always or never)";
	} else if (name == "max-depth") {
		if (!ParseCount(value, INT32_MAX, &line.settings.maxDepth))
			return "invalid depth " + quoted;
	} else if (name == "sort") {
		// The changes are shown in the order of their names; other orders
		// of a listing say nothing about what changed.
		if (value != "name")
			return "invalid sort " + quoted + " (name)";
	} else if (name == "jobs") {
		if (!ParseCount(value, kMostJobs, &line.jobs))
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
			const ValueOption* option =
				FindValueOption(kValueOptions, arguments, i, &value, &missing);
			if (option == nullptr)
				return Refused("unrecognized option " + QuotedForMessage(argument));
			if (missing)
				return Refused("option " + QuotedForMessage(argument) + " requires an argument");
			if (std::string problem = ApplyValue(line, option->longName, value); !problem.empty())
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
