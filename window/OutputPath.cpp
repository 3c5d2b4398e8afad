#include "OutputPath.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include <FindDirectory.h>
#include <Path.h>
#include <StorageDefs.h>

#include "DataColumns.h"

namespace {

constexpr const char* kListingKind = "listing";
constexpr const char* kComparisonKind = "compare";
constexpr const char* kNameStart = ".[";
constexpr const char* kNameSeparator = "]-[";
constexpr const char* kNameEnd = "]@";
// U+2026, three bytes in UTF-8.
constexpr const char* kShortenedMark = "\xe2\x80\xa6";
constexpr size_t kShortenedMarkLength = 3;

bool IsContinuationByte(char byte)
{
	return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

std::string HomeFolder()
{
	BPath home;
	find_directory(B_USER_DIRECTORY, &home);
	return home.Path() != nullptr ? home.Path() : "/";
}

// `name` cut to at most `room` bytes at a character boundary, marked with
// "…" when cut.
std::string Shortened(const std::string& name, size_t room)
{
	if (name.size() <= room)
		return name;
	size_t keep = room > kShortenedMarkLength ? room - kShortenedMarkLength : 0;
	// Never inside a multi-byte character: back off to the byte that
	// starts one.
	while (keep > 0 && IsContinuationByte(name[keep]))
		keep--;
	return name.substr(0, keep) + kShortenedMark;
}

std::string FittedName(const std::string& kind, const std::vector<std::string>& names,
	const std::string& date)
{
	// A file name holds B_FILE_NAME_LENGTH bytes with its terminating NUL.
	const size_t limit = B_FILE_NAME_LENGTH - 1;
	std::string start = kind + kNameStart;
	size_t fixed = start.size() + strlen(kNameEnd) + date.size()
		+ (names.empty() ? 0 : (names.size() - 1) * strlen(kNameSeparator));
	size_t room = limit > fixed ? limit - fixed : 0;
	// Each name gets an equal share of the room, and what a shorter one
	// leaves goes to the others.
	std::vector<size_t> order(names.size());
	for (size_t i = 0; i < order.size(); i++)
		order[i] = i;
	std::sort(order.begin(), order.end(),
		[&](size_t a, size_t b) { return names[a].size() < names[b].size(); });
	std::vector<std::string> shown(names.size());
	for (size_t rank = 0; rank < order.size(); rank++) {
		size_t share = room / (order.size() - rank);
		shown[order[rank]] = Shortened(names[order[rank]], share);
		room -= std::min(room, shown[order[rank]].size());
	}
	std::string fitted = start;
	for (size_t i = 0; i < shown.size(); i++) {
		if (i > 0)
			fitted += kNameSeparator;
		fitted += shown[i];
	}
	return fitted + kNameEnd + date;
}

std::string DateText(time_t when)
{
	// The C library's ctime text, without its line feed.
	std::string date = TimeText(when);
	date.pop_back();
	return date;
}

std::string NameOf(const BEntry& entry)
{
	char name[B_FILE_NAME_LENGTH] = "";
	entry.GetName(name);
	return name;
}

std::string InHomeFolder(const std::string& name)
{
	std::string path = HomeFolder();
	if (path.back() != '/')
		path += '/';
	return path + name;
}

} // namespace

std::string FittedListingName(const std::string& name, const std::string& date)
{
	return FittedName(kListingKind, {name}, date);
}

std::string FittedComparisonName(const std::string& oldName, const std::string& newName,
	const std::string& date)
{
	return FittedName(kComparisonKind, {oldName, newName}, date);
}

std::string ProposedComparisonPath(const BEntry& oldEntry, const BEntry& newEntry, time_t when)
{
	return InHomeFolder(FittedComparisonName(NameOf(oldEntry), NameOf(newEntry), DateText(when)));
}

std::string ProposedOutputPath(const BEntry& entry, time_t when, const std::string& extension)
{
	// The ctime text's line feed ends the path: it is taken off while the
	// name is fitted, and put back after. The extension is kept whole, as
	// the date is.
	return InHomeFolder(FittedListingName(NameOf(entry), DateText(when) + extension)) + '\n';
}

ListingFormat FormForOutputPath(const std::string& path)
{
	size_t dot = path.rfind('.');
	if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
		return ListingFormat::kText;
	std::string extension = path.substr(dot + 1);
	for (char& c : extension)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	if (extension == "html")
		return ListingFormat::kHtml;
	if (extension == "csv")
		return ListingFormat::kCsv;
	if (extension == "jsonl")
		return ListingFormat::kJsonLines;
	return ListingFormat::kText;
}

std::string ResolvedOutputPath(const std::string& typed)
{
	if (typed.empty() || typed[0] == '/')
		return typed;
	std::string rest = typed;
	if (rest == "~")
		rest.clear();
	else if (rest.compare(0, 2, "~/") == 0)
		rest.erase(0, 2);
	std::string path = HomeFolder();
	if (rest.empty())
		return path;
	if (path.back() != '/')
		path += '/';
	return path + rest;
}
