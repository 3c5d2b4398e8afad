#include "OutputPath.h"

#include <cstring>

#include <FindDirectory.h>
#include <Path.h>
#include <StorageDefs.h>

#include "DataColumns.h"

namespace {

constexpr const char* kNameStart = "listing.[";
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

} // namespace

std::string FittedListingName(const std::string& name, const std::string& date)
{
	// A file name holds B_FILE_NAME_LENGTH bytes with its terminating NUL.
	const size_t limit = B_FILE_NAME_LENGTH - 1;
	const size_t fixed = strlen(kNameStart) + strlen(kNameEnd) + date.size();
	std::string shown = name;
	if (fixed + name.size() > limit) {
		size_t keep =
			limit > fixed + kShortenedMarkLength ? limit - fixed - kShortenedMarkLength : 0;
		// Never inside a multi-byte character: back off to the byte that
		// starts one.
		while (keep > 0 && IsContinuationByte(name[keep]))
			keep--;
		shown = name.substr(0, keep) + kShortenedMark;
	}
	return kNameStart + shown + kNameEnd + date;
}

std::string ProposedOutputPath(const BEntry& entry, time_t when)
{
	char name[B_FILE_NAME_LENGTH] = "";
	entry.GetName(name);
	// The C library's ctime text, whose line feed ends the path: it is
	// taken off while the name is fitted, and put back after.
	std::string date = TimeText(when);
	date.pop_back();

	std::string path = HomeFolder();
	if (path.back() != '/')
		path += '/';
	return path + FittedListingName(name, date) + '\n';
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
