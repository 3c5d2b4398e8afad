/*
 * Turns the program's arguments into one CommandLine, either ready to run or carrying a usage
 * error. ReadArguments walks the words and fills the line through the tables below: a flag by its
 * row's function, an option's value by ApplyValue. Once that reading has reached the end,
 * ParseCommandLine checks what depends on several words together, such as the number of operands.
 * Problems travel as strings, where an empty one means no error.
 */
#include "CommandLine.h"

#include <limits>
#include <string_view>

#include "ExcludeRules.h"
#include "OptionReading.h"
#include "QuotedText.h"

namespace {

CommandLine UsageError(std::string message)
{
	return RefusedLine<CommandLine>(std::move(message));
}

// Words match whole and in this case, so "JSONL" is refused. ApplyValue's message spells the same
// words out and has to change with this table.
constexpr NamedValue<ListingFormat> kFormats[] = {
	{"text", ListingFormat::kText},
	{"jsonl", ListingFormat::kJsonLines},
	{"ncdu", ListingFormat::kNcdu},
	{"html", ListingFormat::kHtml},
	{"csv", ListingFormat::kCsv},
};

constexpr NamedValue<SortKey> kSortKeys[] = {
	{"none", SortKey::kNone},
	{"name", SortKey::kName},
	{"version", SortKey::kVersion},
	{"size", SortKey::kSize},
	{"mtime", SortKey::kModificationTime},
	{"ctime", SortKey::kChangeTime},
};

using Flag = FlagOption<CommandLine>;

// A flag matches only as a whole word, so "-qr" is not -q and -r but an unrecognized option. The
// functions run in the order of the words: after "--progress --no-progress", which write the same
// field, the last one stands.
constexpr Flag kFlags[] = {
	{"no-subdirs", nullptr, [](CommandLine& line) { line.options.subdirs = false; }},
	{"symlinks", nullptr, [](CommandLine& line) { line.options.symlinks = true; }},
	{"size", nullptr, [](CommandLine& line) { line.options.size = true; }},
	{"createtime", nullptr, [](CommandLine& line) { line.options.createtime = true; }},
	{"modifiedtime", nullptr, [](CommandLine& line) { line.options.modifiedtime = true; }},
	{"show", nullptr, [](CommandLine& line) { line.options.show = true; }},
	{"quiet", "q", [](CommandLine& line) { line.quiet = true; }},
	{"progress", nullptr, [](CommandLine& line) { line.progress = CommandLine::Progress::Always; }},
	{"no-progress", nullptr,
		[](CommandLine& line) { line.progress = CommandLine::Progress::Never; }},
	{"summary", nullptr, [](CommandLine& line) { line.summary = true; }},
	{"no-cache", nullptr, [](CommandLine& line) { line.useCache = false; }},
	{"reverse", "r", [](CommandLine& line) { line.options.reverse = true; }},
	{"dirsfirst", nullptr, [](CommandLine& line) { line.options.dirsFirst = true; }},
	{"exclude-caches", nullptr, [](CommandLine& line) { line.options.excludeCaches = true; }},
	{"one-file-system", "x", [](CommandLine& line) { line.options.oneFileSystem = true; }},
	{"du", nullptr, [](CommandLine& line) { line.options.du = true; }},
};

// The options that take a value, in the order they are tried.
constexpr ValueOption kValueOptions[] = {
	{"output", "o"},
	{"jobs", "j"},
	{"format", nullptr},
	{"sort", nullptr},
	{"max-depth", "L"},
	{"exclude", nullptr},
	{"exclude-from", nullptr},
};

// Takes the value of the option `name` into the line; the usage error, or ""
// when the value is good.
std::string ApplyValue(CommandLine& line, std::string_view name, const std::string& value)
{
	if (name == "output") {
		line.output = value;
	} else if (name == "jobs") {
		// A given 0 is refused, so the 0 that stands for one thread per processor comes only from
		// leaving the option out.
		if (!ParseCount(value, kMostJobs, &line.jobs))
			return "invalid number of jobs " + QuotedForMessage(value);
	} else if (name == "format") {
		if (!ParseNamed(value, kFormats, &line.options.format))
			return "invalid format " + QuotedForMessage(value)
				+ " (it is text, jsonl, ncdu, html or csv)";
	} else if (name == "sort") {
		if (!ParseNamed(value, kSortKeys, &line.options.sort))
			return "invalid sort key " + QuotedForMessage(value)
				+ " (it is none, name, version, size, mtime or ctime)";
	} else if (name == "max-depth") {
		if (!ParseDepth(value, &line.options.maxDepth))
			return "invalid depth " + QuotedForMessage(value)
				+ " (it is a number of levels, 1 or more)";
	} else if (name == "exclude") {
		return TakeExcludeGlob(value, &line.options.excludes);
	} else if (name == "exclude-from") {
		return TakeExcludeFile(value, &line.options.excludes);
	}
	// An option added to kValueOptions needs a branch above, or its value is dropped here without
	// an error.
	return "";
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
	CommandLine line;
	line.options.show = false;
	// An empty output means standard output, so only this flag tells "--output=" from no such
	// option at all.
	bool haveOutput = false;
	std::vector<std::string> operands;
	auto takeValue = [&](std::string_view name, const std::string& value) {
		haveOutput = haveOutput || name == "output";
		return ApplyValue(line, name, value);
	};
	// On false the line already holds help, version or an error, and the checks below must not
	// replace it: "--help" alone has no operand.
	if (!ReadArguments<CommandLine>(arguments, kFlags, kValueOptions, takeValue, line, &operands))
		return line;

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
