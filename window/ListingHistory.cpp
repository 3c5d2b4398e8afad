#include "ListingHistory.h"

#include <File.h>
#include <FindDirectory.h>
#include <Path.h>
#include <ReplacedFile.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kHeader =
	"# Foldtally: the entries each folder held when last listed, for the progress\n";
// The file stays small whatever happens: the folders listed last are kept.
constexpr size_t kMostFolders = 1000;
constexpr off_t kMostBytes = 1 << 20;

struct Line {
	EarlierListing listing;
	std::string scope;
	std::string root;
};

// What of a folder a listing reads: the options that change how many
// entries it finds, as a short key.
std::string ScopeOf(const ListingOptions& options)
{
	std::string text = options.subdirs ? "r" : "-";
	// ncdu's form lists every link, and keeps what is excluded.
	bool ncdu = options.format == ListingFormat::kNcdu;
	text += options.symlinks || ncdu ? "l" : "-";
	text += ncdu ? "n" : "-";
	text += options.excludeCaches ? "c" : "-";
	text += options.oneFileSystem ? "x" : "-";
	text += std::to_string(options.maxDepth);
	for (const std::string& glob : options.excludes) {
		text += '\0';
		text += glob;
	}
	// FNV-1a, 64 bits: the globs may be long, the key need not be.
	uint64 hash = 14695981039346656037ULL;
	for (char byte : text) {
		hash ^= static_cast<unsigned char>(byte);
		hash *= 1099511628211ULL;
	}
	char key[17];
	snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash));
	return key;
}

// A path on one line: a backslash, a line feed and a tab escaped.
std::string Escaped(const std::string& path)
{
	std::string text;
	for (char c : path) {
		if (c == '\\')
			text += "\\\\";
		else if (c == '\n')
			text += "\\n";
		else if (c == '\t')
			text += "\\t";
		else
			text += c;
	}
	return text;
}

bool Unescaped(std::string_view text, std::string* path)
{
	path->clear();
	for (size_t i = 0; i < text.size(); i++) {
		if (text[i] != '\\') {
			*path += text[i];
			continue;
		}
		if (++i == text.size())
			return false;
		if (text[i] == '\\')
			*path += '\\';
		else if (text[i] == 'n')
			*path += '\n';
		else if (text[i] == 't')
			*path += '\t';
		else
			return false;
	}
	return !path->empty() && (*path)[0] == '/';
}

bool ReadNumber(std::string_view text, int64* number)
{
	const char* end = text.data() + text.size();
	auto [stop, error] = std::from_chars(text.data(), end, *number);
	return error == std::errc() && stop == end && *number >= 0;
}

// "ENTRIES\tMILLISECONDS\tLISTED-AT\tSCOPE\tPATH"; false for anything else.
bool ParseLine(std::string_view text, Line* line)
{
	std::string_view fields[5];
	for (int i = 0; i < 4; i++) {
		size_t tab = text.find('\t');
		if (tab == std::string_view::npos)
			return false;
		fields[i] = text.substr(0, tab);
		text.remove_prefix(tab + 1);
	}
	fields[4] = text;
	if (!ReadNumber(fields[0], &line->listing.entries)
		|| !ReadNumber(fields[1], &line->listing.milliseconds)
		|| !ReadNumber(fields[2], &line->listing.listedAt) || fields[3].size() != 16
		|| !Unescaped(fields[4], &line->root))
		return false;
	line->scope = fields[3];
	return true;
}

std::vector<Line> ReadLines(const std::string& path)
{
	std::vector<Line> lines;
	if (path.empty())
		return lines;
	BFile file(path.c_str(), B_READ_ONLY);
	off_t size = 0;
	if (file.InitCheck() != B_OK || file.GetSize(&size) != B_OK || size <= 0 || size > kMostBytes)
		return lines;
	std::string text(static_cast<size_t>(size), '\0');
	ssize_t length = file.ReadAt(0, text.data(), text.size());
	if (length != size || text.compare(0, kHeader.size(), kHeader) != 0)
		return lines;
	std::string_view rest(text);
	rest.remove_prefix(kHeader.size());
	while (!rest.empty()) {
		size_t end = rest.find('\n');
		if (end == std::string_view::npos)
			break; // a line cut short
		Line line;
		if (ParseLine(rest.substr(0, end), &line))
			lines.push_back(std::move(line));
		rest.remove_prefix(end + 1);
	}
	return lines;
}

// The file that holds the counts, in the cache folder, which is made when
// `make` and missing (as it is meant to be); "" when there is none.
std::string HistoryPath(bool make)
{
	BPath cache;
	if (find_directory(B_USER_CACHE_DIRECTORY, &cache, make) != B_OK || cache.Path() == nullptr)
		return "";
	return std::string(cache.Path()) + "/foldtally/entry-counts";
}

} // namespace

std::string ListingHistoryPath()
{
	return HistoryPath(false);
}

bool FindEarlierListing(const std::string& root, const ListingOptions& options,
	EarlierListing* earlier)
{
	std::string scope = ScopeOf(options);
	for (const Line& line : ReadLines(ListingHistoryPath())) {
		if (line.root == root && line.scope == scope && line.listing.entries > 0) {
			*earlier = line.listing;
			return true;
		}
	}
	return false;
}

void RememberListing(const std::string& root, const ListingOptions& options,
	const EarlierListing& listing)
{
	if (root.empty() || root[0] != '/')
		return;
	std::string path = HistoryPath(true);
	if (path.empty())
		return;
	std::string scope = ScopeOf(options);
	std::vector<Line> lines = ReadLines(path);
	lines.erase(std::remove_if(lines.begin(), lines.end(),
					[&](const Line& line) { return line.root == root && line.scope == scope; }),
		lines.end());
	// The newest first; the oldest go beyond the limit.
	lines.insert(lines.begin(), Line {listing, scope, root});
	if (lines.size() > kMostFolders)
		lines.resize(kMostFolders);
	std::string text(kHeader);
	for (const Line& line : lines) {
		text += std::to_string(line.listing.entries) + '\t'
			+ std::to_string(line.listing.milliseconds) + '\t'
			+ std::to_string(line.listing.listedAt) + '\t' + line.scope + '\t' + Escaped(line.root)
			+ '\n';
	}
	BPrivate::ReplaceFileContent(path.c_str(), text);
}

EarlierListing ListingJustMade(const ListingCounts& counts, bigtime_t elapsed)
{
	EarlierListing listing;
	listing.entries = counts.folders + counts.files + counts.links;
	listing.milliseconds = elapsed / 1000;
	listing.listedAt = time(nullptr);
	return listing;
}

ProgressEstimate EstimateProgress(int64 done, int64 expected, int64 elapsed)
{
	ProgressEstimate estimate;
	if (expected <= 0 || done > expected || done < 0)
		return estimate;
	estimate.expected = expected;
	estimate.percent = static_cast<int32>(std::min<int64>(done * 100 / expected, 99));
	constexpr int64 kSecond = 1000000;
	if (done > 0 && elapsed >= kSecond) {
		// At the rate so far; rounded up, so that "0 s" is never said
		// while some is left.
		double left = static_cast<double>(elapsed) * static_cast<double>(expected - done)
			/ static_cast<double>(done) / kSecond;
		estimate.secondsLeft = static_cast<int64>(left) + (left > static_cast<int64>(left) ? 1 : 0);
	}
	return estimate;
}

std::string TimeLeftText(int64 seconds)
{
	if (seconds < 60)
		return std::to_string(seconds) + " s left";
	int64 minutes = (seconds + 59) / 60;
	if (minutes < 60)
		return std::to_string(minutes) + " min left";
	return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min left";
}
