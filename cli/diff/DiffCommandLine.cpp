/*
 * Turns the program's arguments into one DiffCommandLine. The tables say which flags, value
 * options and value names exist; ReadArguments works from them and passes values to ApplyValue,
 * which stores each one in the line or returns a message. Checks that need more than one argument,
 * the number of operands and -z against the form, wait until everything has been read.
 */
#include "DiffCommandLine.h"

#include <cstdint>

#include "ExcludeRules.h"
#include "OptionReading.h"
#include "QuotedText.h"

namespace {

DiffCommandLine Refused(std::string message)
{
	return RefusedLine<DiffCommandLine>(std::move(message));
}

// --name-status sets the same field as --format, so the one applied last decides the form.
constexpr FlagOption<DiffCommandLine> kFlags[] = {
	{"name-status", nullptr,
		[](DiffCommandLine& line) { line.form = DiffCommandLine::Form::kNameStatus; }},
	{nullptr, "z", [](DiffCommandLine& line) { line.nulTerminated = true; }},
	{"ignore-times", nullptr, [](DiffCommandLine& line) { line.settings.ignoreTimes = true; }},
	{"desktop", nullptr, [](DiffCommandLine& line) { line.desktop = true; }},
};

// The name-status form is missing here because only its flag selects it. ApplyValue's message
// repeats these names by hand, so a new one has to be added there too.
constexpr NamedValue<DiffCommandLine::Form> kForms[] = {
	{"text", DiffCommandLine::Form::kTree},
	{"jsonl", DiffCommandLine::Form::kJsonLines},
	{"html", DiffCommandLine::Form::kPage},
};

constexpr NamedValue<DiffCommandLine::Color> kColors[] = {
	{"auto", DiffCommandLine::Color::kAuto},
	{"always", DiffCommandLine::Color::kAlways},
	{"never", DiffCommandLine::Color::kNever},
};

// Each name needs its branch in ApplyValue: one without would fall through to the "" at its end
// and be accepted without effect.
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
			return "invalid format " + quoted + " (text, jsonl or html)";
	} else if (name == "color") {
		if (!ParseNamed(value, kColors, &line.color))
			return "invalid color " + quoted + " (auto, always or never)";
	} else if (name == "max-depth") {
		if (!ParseDepth(value, &line.settings.maxDepth))
			return "invalid depth " + quoted + " (it is a number of levels, 1 or more)";
	} else if (name == "sort") {
		// The changes are shown in the order of their names; other orders
		// of a listing say nothing about what changed.
		if (value != "name")
			return "invalid sort " + quoted + " (name)";
	} else if (name == "jobs") {
		if (!ParseCount(value, kMostJobs, &line.jobs))
			return "invalid number of jobs " + quoted;
	} else if (name == "exclude") {
		return TakeExcludeGlob(value, &line.settings.excludes);
	} else if (name == "exclude-from") {
		return TakeExcludeFile(value, &line.settings.excludes);
	} else if (name == "output") {
		// An empty `output` means standard output, so an empty name has to be refused here or it
		// would silently select that.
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
	auto takeValue = [&](std::string_view name, const std::string& value) {
		return ApplyValue(line, name, value);
	};
	if (!ReadArguments<DiffCommandLine>(arguments, kFlags, kValueOptions, takeValue, line,
			&operands))
		return line;
	if (operands.size() != 2) {
		// Three operands name the third as extra, one reports NEW as missing. Refused() is given
		// only the message, so `desktop` has to be carried over by hand.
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
