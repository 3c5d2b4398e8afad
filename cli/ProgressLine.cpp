#include "ProgressLine.h"

#include <cstdio>

#include "GroupedNumber.h"
#include "QuotedText.h"

namespace {

// The number of characters of a UTF-8 text (each taken to fill one column).
size_t CharacterCount(const std::string& text)
{
	size_t count = 0;
	for (unsigned char c : text) {
		if ((c & 0xc0) != 0x80)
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
		if ((static_cast<unsigned char>(text[start]) & 0xc0) != 0x80)
			taken++;
	}
	return text.substr(start);
}

} // namespace

void ProgressLine::Enable(bool enabled, int32 columns)
{
	fEnabled = enabled;
	fColumns = columns > 10 ? columns : 80;
}

void ProgressLine::Show(const ListingProgress& progress)
{
	if (!fEnabled)
		return;
	std::string text = GroupedNumber(progress.entries) + " entries in "
		+ GroupedNumber(progress.folders) + " folders";
	if (progress.writing) {
		text += ", writing the listing";
	} else if (!progress.folder.empty()) {
		// The folder's end says the most; the line must not wrap, or
		// writing over it would leave its first part behind.
		std::string folder = QuotedForMessage(progress.folder);
		size_t room = static_cast<size_t>(fColumns - 1);
		size_t used = CharacterCount(text) + 2;
		if (used + CharacterCount(folder) > room) {
			folder = used + 2 < room ? "…" + LastCharacters(folder, room - used - 1) : "";
		}
		if (!folder.empty())
			text += "  " + folder;
	}
	fText = text;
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
