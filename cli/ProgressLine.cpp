#include "ProgressLine.h"

#include <algorithm>
#include <cstdio>

#include "GroupedNumber.h"
#include "QuotedText.h"
#include "Terminal.h"

namespace {

constexpr const char* kEllipsis = "\xe2\x80\xa6";

bool IsContinuationByte(char byte)
{
	return (static_cast<unsigned char>(byte) & 0xc0) == 0x80;
}

// The screen columns of a text.
size_t Columns(const std::string& text)
{
	return BPrivate::TextColumns(text);
}

// The end of `text` that takes `room` columns at most, never cutting a
// character in two.
std::string LastColumns(const std::string& text, size_t room)
{
	size_t start = text.size();
	size_t taken = 0;
	while (start > 0) {
		size_t begin = start - 1;
		while (begin > 0 && IsContinuationByte(text[begin]))
			begin--;
		size_t width = BPrivate::TextColumns(std::string_view(text).substr(begin, start - begin));
		if (taken + width > room)
			break;
		taken += width;
		start = begin;
	}
	return text.substr(start);
}

// The start of `text` that takes `room` columns at most, never cutting a
// character in two.
std::string FirstColumns(const std::string& text, size_t room)
{
	size_t end = 0;
	size_t taken = 0;
	while (end < text.size()) {
		size_t next = end + 1;
		while (next < text.size() && IsContinuationByte(text[next]))
			next++;
		size_t width = BPrivate::TextColumns(std::string_view(text).substr(end, next - end));
		if (taken + width > room)
			break;
		taken += width;
		end = next;
	}
	if (end == text.size())
		return text;
	// Cut between words, without the punctuation that led to the rest.
	size_t cut = text[end] == ' ' ? end : text.rfind(' ', end);
	if (cut == std::string::npos || cut == 0)
		cut = end;
	while (cut > 0 && (text[cut - 1] == ' ' || text[cut - 1] == ',' || text[cut - 1] == ':'))
		cut--;
	return text.substr(0, cut);
}

// `text` without its first character.
std::string WithoutFirstCharacter(const std::string& text)
{
	size_t length = 1;
	while (length < text.size() && IsContinuationByte(text[length]))
		length++;
	return text.substr(std::min(length, text.size()));
}

// `path` quoted for a message in at most `room` screen columns. The end of a
// path says the most: when the whole does not fit, its start gives way to
// "…" inside the quotes, and the rest is quoted again, so that the quotes
// (and any escape) stay whole. Empty when no part of the path fits.
std::string QuotedTail(const std::string& path, size_t room)
{
	std::string quoted = QuotedForMessage(path);
	if (Columns(quoted) <= room)
		return quoted;
	// Quoting adds columns, never takes any away: a longer tail would not
	// fit either.
	std::string tail = LastColumns(path, room);
	while (!tail.empty()) {
		tail = WithoutFirstCharacter(tail);
		quoted = QuotedForMessage(kEllipsis + tail);
		if (!tail.empty() && Columns(quoted) <= room)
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

std::string ProgressLineText(const ListingProgress& progress, int32 columns,
	const ProgressEstimate& estimate)
{
	// The line must not wrap, or writing over it would leave its first
	// part behind: it stays short of the last column, cut there if need be.
	size_t room = columns > 1 ? static_cast<size_t>(columns - 1) : 0;
	std::string text;
	if (progress.writing) {
		text = Counted(progress.entries, "entry", "entries") + " in "
			+ Counted(progress.folders, "folder", "folders") + ", writing the listing";
		if (progress.bytesWritten > 0 && progress.entriesWritten > 0
			&& progress.entriesToWrite >= progress.entriesWritten) {
			// The bytes to write, from those of the entries written so far.
			double toWrite = static_cast<double>(progress.bytesWritten)
				* static_cast<double>(progress.entriesToWrite)
				/ static_cast<double>(progress.entriesWritten);
			text += ": " + GroupedNumber(progress.bytesWritten) + " of about "
				+ GroupedNumber(static_cast<int64>(toWrite)) + " bytes";
		} else if (progress.bytesWritten > 0) {
			text += ": " + Counted(progress.bytesWritten, "byte", "bytes");
		}
		return FirstColumns(text, room);
	}
	if (estimate.expected > 0) {
		text = GroupedNumber(progress.entries) + " of about " + GroupedNumber(estimate.expected)
			+ " entries (" + std::to_string(estimate.percent) + "%) in "
			+ Counted(progress.folders, "folder", "folders");
		if (estimate.secondsLeft >= 0)
			text += ", " + TimeLeftText(estimate.secondsLeft);
	} else {
		text = Counted(progress.entries, "entry", "entries") + " in "
			+ Counted(progress.folders, "folder", "folders");
	}
	size_t used = Columns(text) + 2;
	if (progress.folder.empty() || used >= room)
		return FirstColumns(text, room);
	std::string folder = QuotedTail(progress.folder, room - used);
	if (!folder.empty())
		text += "  " + folder;
	return text;
}

std::string SummaryText(const ListingCounts& counts, bool linksListed)
{
	return Counted(counts.folders, "folder", "folders") + ", "
		+ Counted(counts.files, "file", "files") + ", "
		+ (linksListed ? Counted(counts.links, "link", "links") : "links not listed") + ", "
		+ GroupedNumber(counts.skipped) + " skipped";
}

void ProgressLine::Enable(bool enabled, int32 columns)
{
	fEnabled = enabled;
	fColumns = columns > 10 ? columns : 80;
}

void ProgressLine::Expect(int64 entries, bigtime_t start)
{
	fExpected = entries;
	fStart = start;
}

void ProgressLine::Show(const ListingProgress& progress)
{
	if (!fEnabled)
		return;
	ProgressEstimate estimate =
		EstimateProgress(progress.entries, fExpected, system_time() - fStart);
	fText = ProgressLineText(progress, fColumns, estimate);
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
