#include "CommandLine.h"

namespace {

CommandLine UsageError(std::string message)
{
	CommandLine line;
	line.action = CommandLine::Action::UsageError;
	line.error = std::move(message);
	return line;
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
	CommandLine line;
	line.options = ListingOptions();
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
		} else if (argument == "-o" || argument == "--output") {
			if (i + 1 >= arguments.size())
				return UsageError("option '" + argument + "' requires an argument");
			line.output = arguments[++i];
			haveOutput = true;
		} else if (argument.rfind("--output=", 0) == 0) {
			line.output = argument.substr(9);
			haveOutput = true;
		} else if (argument.rfind("-o", 0) == 0 && argument.size() > 2 && argument[1] == 'o') {
			line.output = argument.substr(2);
			haveOutput = true;
		} else {
			return UsageError("unrecognized option '" + argument + "'");
		}
	}

	if (haveOutput && line.output.empty())
		return UsageError("the output file name is empty");
	if (operands.empty())
		return UsageError("missing directory operand");
	if (operands.size() > 1)
		return UsageError("extra operand '" + operands[1] + "'");
	if (line.options.show && !haveOutput)
		return UsageError("--show needs an output file (-o FILE)");
	line.directory = operands[0];
	return line;
}
