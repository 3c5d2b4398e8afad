#include "CommandLine.h"

#include <charconv>

#include "QuotedText.h"

namespace {

// More threads than this help no file system.
constexpr int32 kMostJobs = 1024;

CommandLine UsageError(std::string message)
{
	CommandLine line;
	line.action = CommandLine::Action::UsageError;
	line.error = std::move(message);
	return line;
}

bool ParseJobs(const std::string& text, int32* jobs)
{
	int32 value = 0;
	auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
	if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > kMostJobs)
		return false;
	*jobs = value;
	return true;
}

// The value of an option given as "--name=VALUE", "--name VALUE", "-xVALUE"
// or "-x VALUE"; false when the argument is not that option.
bool OptionValue(const std::vector<std::string>& arguments, size_t& i, const char* longName,
	const char* shortName, std::string* value, bool* missing)
{
	const std::string& argument = arguments[i];
	std::string longForm = std::string("--") + longName;
	std::string shortForm = std::string("-") + shortName;
	*missing = false;
	if (argument == longForm || argument == shortForm) {
		if (i + 1 >= arguments.size()) {
			*missing = true;
			return true;
		}
		*value = arguments[++i];
		return true;
	}
	if (argument.rfind(longForm + "=", 0) == 0) {
		*value = argument.substr(longForm.size() + 1);
		return true;
	}
	if (argument.size() > shortForm.size() && argument.rfind(shortForm, 0) == 0) {
		*value = argument.substr(shortForm.size());
		return true;
	}
	return false;
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
	CommandLine line;
	line.options.show = false;
	bool haveOutput = false;
	std::vector<std::string> operands;
	bool optionsEnded = false;

	for (size_t i = 0; i < arguments.size(); i++) {
		const std::string& argument = arguments[i];
		if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
			operands.push_back(argument);
			continue;
		}
		std::string value;
		bool missing = false;
		if (argument == "--") {
			optionsEnded = true;
		} else if (argument == "--help") {
			line.action = CommandLine::Action::Help;
			return line;
		} else if (argument == "--version") {
			line.action = CommandLine::Action::Version;
			return line;
		} else if (argument == "--no-subdirs") {
			line.options.subdirs = false;
		} else if (argument == "--symlinks") {
			line.options.symlinks = true;
		} else if (argument == "--size") {
			line.options.size = true;
		} else if (argument == "--createtime") {
			line.options.createtime = true;
		} else if (argument == "--modifiedtime") {
			line.options.modifiedtime = true;
		} else if (argument == "--show") {
			line.options.show = true;
		} else if (argument == "-q" || argument == "--quiet") {
			line.quiet = true;
		} else if (argument == "--progress") {
			line.progress = CommandLine::Progress::Always;
		} else if (argument == "--no-progress") {
			line.progress = CommandLine::Progress::Never;
		} else if (argument == "--summary") {
			line.summary = true;
		} else if (OptionValue(arguments, i, "output", "o", &value, &missing)) {
			if (missing)
				return UsageError("option " + QuotedForMessage(argument) + " requires an argument");
			line.output = value;
			haveOutput = true;
		} else if (OptionValue(arguments, i, "jobs", "j", &value, &missing)) {
			if (missing)
				return UsageError("option " + QuotedForMessage(argument) + " requires an argument");
			if (!ParseJobs(value, &line.jobs))
				return UsageError("invalid number of jobs " + QuotedForMessage(value));
		} else {
			return UsageError("unrecognized option " + QuotedForMessage(argument));
		}
	}

	if (haveOutput && line.output.empty())
		return UsageError("the output file name is empty");
	if (operands.empty())
		return UsageError("missing directory operand");
	if (operands.size() > 1)
		return UsageError("extra operand " + QuotedForMessage(operands[1]));
	if (line.options.show && line.WritesToStandardOutput())
		return UsageError("--show needs an output file (-o FILE)");
	line.directory = operands[0];
	return line;
}
