#include "ProgressLine.h"

#include <algorithm>
#include <cstdio>

#include "GroupedNumber.h"
#include "QuotedText.h"

namespace {

constexpr const char* kEllipsis = "\xe2\x80\xa6";

bool IsContinuationByte(char byte)
{
	return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

// The number of characters of a UTF-8 text (each taken to fill one column).
size_t CharacterCount(const std::string& text)
{
	size_t count = 0;
	for (char c : text) {
		if (!IsContinuationByte(c))
			count++;
	}
	return count;
}

// The last `count` characters of `text`, never cutting one in two.
std::string LastCharacters(const std::string& text, size_t count)
{
	size_t start = text.size();
	size_t taken = 0;
	while (start > 0 && taken < count) {
		start--;
		if (!IsContinuationByte(text[start]))
			taken++;
	}
	return text.substr(start);
}

// `text` without its first character.
std::string WithoutFirstCharacter(const std::string& text)
{
	size_t length = 1;
	while (length < text.size() && IsContinuationByte(text[length]))
		length++;
	return text.substr(std::min(length, text.size()));
}

// `path` quoted for a message in at most `room` characters. The end of a
// path says the most: when the whole does not fit, its start gives way to
// "…" inside the quotes, and the rest is quoted again, so that the quotes
// (and any escape) stay whole. Empty when no part of the path fits.
std::string QuotedTail(const std::string& path, size_t room)
{
	std::string quoted = QuotedForMessage(path);
	if (CharacterCount(quoted) <= room)
		return quoted;
	// Quoting adds characters, never takes any away: a longer tail would
	// not fit either.
	std::string tail = LastCharacters(path, room);
	while (!tail.empty()) {
		tail = WithoutFirstCharacter(tail);
		quoted = QuotedForMessage(kEllipsis + tail);
		if (!tail.empty() && CharacterCount(quoted) <= room)
			return quoted;
	}
	return "";
}

// "1 folder", "2 folders", "1,000 folders".
std::string Counted(int64 count, const char* one, const char* many)
{
	return GroupedNumber(count) + " " + (count == 1 ? one : many);
}

} // namespace

std::string ProgressLineText(const ListingProgress& progress, int32 columns)
{
	std::string text = Counted(progress.entries, "entry", "entries") + " in "
		+ Counted(progress.folders, "folder", "folders");
	if (progress.writing)
		return text + ", writing the listing";
	if (progress.folder.empty())
		return text;
	// The line must not wrap, or writing over it would leave its first
	// part behind: it stays short of the last column.
	size_t room = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
	size_t used = CharacterCount(text) + 2;
	if (used >= room)
		return text;
	std::string folder = QuotedTail(progress.folder, room - used);
	if (!folder.empty())
		text += "  " + folder;
	return text;
}

std::string SummaryText(const ListingCounts& counts)
{
	return Counted(counts.folders, "folder", "folders") + ", "
		+ Counted(counts.files, "file", "files") + ", " + Counted(counts.links, "link", "links")
		+ ", " + GroupedNumber(counts.skipped) + " skipped";
}

void ProgressLine::Enable(bool enabled, int32 columns)
{
	fEnabled = enabled;
	fColumns = columns > 10 ? columns : 80;
}

void ProgressLine::Show(const ListingProgress& progress)
{
	if (!fEnabled)
		return;
	fText = ProgressLineText(progress, fColumns);
	Redraw();
}

void ProgressLine::Erase()
{
	if (!fShown)
		return;
	fputs("\r\033[K", stderr);
	fflush(stderr);
	fShown = false;
}

void ProgressLine::Redraw()
{
	if (!fEnabled || fText.empty())
		return;
	fprintf(stderr, "\r\033[K%s", fText.c_str());
	fflush(stderr);
	fShown = true;
}
