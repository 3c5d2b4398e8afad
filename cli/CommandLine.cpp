#include "CommandLine.h"

#include <charconv>
#include <limits>

#include "ExcludeRules.h"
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

// A whole decimal number from 1 to `most`.
bool ParseCount(const std::string& text, int32 most, int32* count)
{
	int32 value = 0;
	auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
	if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > most)
		return false;
	*count = value;
	return true;
}

bool ParseFormat(const std::string& text, ListingFormat* format)
{
	static const struct {
		const char* name;
		ListingFormat format;
	} kFormats[] = {
		{"text", ListingFormat::kText},
		{"jsonl", ListingFormat::kJsonLines},
		{"ncdu", ListingFormat::kNcdu},
	};
	for (const auto& known : kFormats) {
		if (text == known.name) {
			*format = known.format;
			return true;
		}
	}
	return false;
}

bool ParseSortKey(const std::string& text, SortKey* key)
{
	static const struct {
		const char* name;
		SortKey key;
	} kKeys[] = {
		{"none", SortKey::kNone},
		{"name", SortKey::kName},
		{"version", SortKey::kVersion},
		{"size", SortKey::kSize},
		{"mtime", SortKey::kModificationTime},
		{"ctime", SortKey::kChangeTime},
	};
	for (const auto& known : kKeys) {
		if (text == known.name) {
			*key = known.key;
			return true;
		}
	}
	return false;
}

// The value of an option given as "--name=VALUE", "--name VALUE", "-xVALUE"
// or "-x VALUE" (shortName may be null: a long option only); false when the
// argument is not that option.
bool OptionValue(const std::vector<std::string>& arguments, size_t& i, const char* longName,
	const char* shortName, std::string* value, bool* missing)
{
	const std::string& argument = arguments[i];
	std::string longForm = std::string("--") + longName;
	std::string shortForm = shortName != nullptr ? std::string("-") + shortName : std::string();
	*missing = false;
	if (argument == longForm || (!shortForm.empty() && argument == shortForm)) {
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
	if (!shortForm.empty() && argument.size() > shortForm.size()
		&& argument.rfind(shortForm, 0) == 0) {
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
		} else if (argument == "-r" || argument == "--reverse") {
			line.options.reverse = true;
		} else if (argument == "--dirsfirst") {
			line.options.dirsFirst = true;
		} else if (argument == "--exclude-caches") {
			line.options.excludeCaches = true;
		} else if (argument == "-x" || argument == "--one-file-system") {
			line.options.oneFileSystem = true;
		} else if (argument == "--du") {
			line.options.du = true;
		} else if (OptionValue(arguments, i, "output", "o", &value, &missing)) {
			if (missing)
				return UsageError("option " + QuotedForMessage(argument) + " requires an argument");
			line.output = value;
			haveOutput = true;
		} else if (OptionValue(arguments, i, "jobs", "j", &value, &missing)) {
			if (missing)
				return UsageError("option " + QuotedForMessage(argument) + " requires an argument");
			if (!ParseCount(value, kMostJobs, &line.jobs))
				return UsageError("invalid number of jobs " + QuotedForMessage(value));
		} else if (OptionValue(arguments, i, "format", nullptr, &value, &missing)) {
			if (missing)
				return UsageError("option " + QuotedForMessage(argument) + " requires an argument");
			if (!ParseFormat(value, &line.options.format))
				return UsageError(
					"invalid format " + QuotedForMessage(value) + " (it is text, jsonl or ncdu)");
		} else if (OptionValue(arguments, i, "sort", nullptr, &value, &missing)) {
			if (missing)
				return UsageError("option " + QuotedForMessage(argument) + " requires an argument");
			if (!ParseSortKey(value, &line.options.sort))
				return UsageError("invalid sort key " + QuotedForMessage(value)
					+ " (it is none, name, version, size, mtime or ctime)");
		} else if (OptionValue(arguments, i, "max-depth", "L", &value, &missing)) {
			if (missing)
				return UsageError("option " + QuotedForMessage(argument) + " requires an argument");
			if (!ParseCount(value, std::numeric_limits<int32>::max(), &line.options.maxDepth))
				return UsageError("invalid depth " + QuotedForMessage(value)
					+ " (it is a number of levels, 1 or more)");
		} else if (OptionValue(arguments, i, "exclude", nullptr, &value, &missing)) {
			if (missing)
				return UsageError("option " + QuotedForMessage(argument) + " requires an argument");
			if (value.empty())
				return UsageError("the exclude glob is empty");
			line.options.excludes.push_back(value);
		} else if (OptionValue(arguments, i, "exclude-from", nullptr, &value, &missing)) {
			if (missing)
				return UsageError("option " + QuotedForMessage(argument) + " requires an argument");
			if (status_t status = ReadExcludeFile(value.c_str(), &line.options.excludes);
				status != B_OK)
				return UsageError("cannot read the exclude file " + QuotedForMessage(value) + ": "
					+ status_text(status));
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
	// As tree's --du: the folders' totals are shown in the size column.
	if (line.options.du)
		line.options.size = true;
	line.directory = operands[0];
	return line;
}
