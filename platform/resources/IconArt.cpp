/*
 * Turns icon art text into colour map indexes in a single pass over its lines. Until the pixels
 * keyword each line is a directive that sets the size or ties a character to an index; after it
 * each line is a row, translated through the table built so far. Size and colours must therefore
 * come before the pixels. The first failing step records a message with its line number and stops
 * the parse, and the caller's picture is written only on success.
 */
#include "IconArt.h"

#include <array>
#include <cstdio>
#include <sstream>

#include <GraphicsDefs.h>

namespace BPrivate {

namespace {

class IconArtParser {
public:
	explicit IconArtParser(std::string_view text) :
		fText(text)
	{
	}

	status_t Parse(IconArt* art)
	{
		std::string_view line;
		while (NextLine(&line)) {
			if (fInPixels) {
				if (!AddPixelRow(line))
					return B_BAD_VALUE;
				continue;
			}
			if (!ReadDirective(line))
				return B_BAD_VALUE;
		}
		if (!fInPixels || fArt.width == 0) {
			Fail("no size or no pixels");
			return B_BAD_VALUE;
		}
		// AddPixelRow takes only rows of the full width, so a difference here means missing rows:
		// a 16 x 16 icon with 15 rows has 240 pixels instead of 256.
		if (static_cast<int32>(fArt.pixels.size()) != fArt.width * fArt.height) {
			Fail("fewer pixel rows than the size says");
			return B_BAD_VALUE;
		}
		*art = std::move(fArt);
		return B_OK;
	}

	const std::string& Error() const { return fError; }

private:
	bool NextLine(std::string_view* line)
	{
		// A newline at the very end of the text leaves the position at its size, so it yields no
		// extra empty line.
		if (fPosition >= fText.size())
			return false;
		size_t end = fText.find('\n', fPosition);
		if (end == std::string_view::npos)
			end = fText.size();
		*line = fText.substr(fPosition, end - fPosition);
		fPosition = end + 1;
		fLine++;
		return true;
	}

	// Notes the failure with its line; false, for the parsing steps.
	bool Fail(const std::string& what)
	{
		fError = "line " + std::to_string(fLine) + ": " + what;
		return false;
	}

	static bool IsBlankOrComment(std::string_view line)
	{
		const size_t first = line.find_first_not_of(" \t\r");
		return first == std::string_view::npos || line[first] == '#';
	}

	bool ReadDirective(std::string_view line)
	{
		if (IsBlankOrComment(line))
			return true;
		std::istringstream words {std::string(line)};
		std::string keyword;
		words >> keyword;
		if (keyword == "size")
			return ReadSize(words);
		if (keyword == "color")
			return ReadColor(words);
		if (keyword == "pixels") {
			if (fArt.width == 0)
				return Fail("pixels before size");
			fInPixels = true;
			return true;
		}
		return Fail("unknown keyword \"" + keyword + "\"");
	}

	bool ReadSize(std::istringstream& words)
	{
		int32 width = 0;
		int32 height = 0;
		// The upper limits keep width * height at 65536 or less, well within an int32. Width 0 is
		// refused because elsewhere it means that no size has been read yet.
		if (!(words >> width >> height) || width <= 0 || height <= 0 || width > 256 || height > 256)
			return Fail("bad size");
		fArt.width = width;
		fArt.height = height;
		return true;
	}

	bool ReadColor(std::istringstream& words)
	{
		std::string symbol;
		std::string value;
		// Only two words are taken, so a description may follow the colour on the same line.
		if (!(words >> symbol >> value) || symbol.size() != 1)
			return Fail("a color line is: color <character> <#rrggbb or transparent>");
		// A plain char may be negative; as a uint8 it is a valid position in the 256-entry tables.
		const uint8 character = static_cast<uint8>(symbol[0]);
		if (fDefined[character])
			return Fail("color '" + symbol + "' defined twice");
		uint8 index = 0;
		if (!LookUpColor(value, &index))
			return false;
		fDefined[character] = true;
		fIndexes[character] = index;
		return true;
	}

	bool LookUpColor(const std::string& value, uint8* index)
	{
		if (value == "transparent") {
			*index = B_TRANSPARENT_MAGIC_CMAP8;
			return true;
		}
		unsigned red = 0;
		unsigned green = 0;
		unsigned blue = 0;
		if (value.size() != 7 || sscanf(value.c_str(), "#%2x%2x%2x", &red, &green, &blue) != 3)
			return Fail("bad color \"" + value + "\"");
		const color_map* map = system_colors();
		// The search stops before the transparent index, so a colour written in hex cannot turn
		// into the transparent pixel.
		for (int i = 0; i < B_TRANSPARENT_MAGIC_CMAP8; i++) {
			const rgb_color& color = map->color_list[i];
			if (color.red == red && color.green == green && color.blue == blue) {
				*index = static_cast<uint8>(i);
				return true;
			}
		}
		// Builds the 15-bit key from the top five bits of each component, just for the hint in the
		// message. For #513410 these are 10, 6 and 2, the key is 10434, and the hint names index
		// 248, #503410.
		const int nearest = map->index_map[(red >> 3) << 10 | (green >> 3) << 5 | blue >> 3];
		const rgb_color& near = map->color_list[nearest];
		char suggestion[64];
		snprintf(suggestion, sizeof(suggestion), " (index %d, #%02x%02x%02x, is near)", nearest,
			near.red, near.green, near.blue);
		return Fail("color " + value + " is not in the system colour map" + suggestion);
	}

	bool AddPixelRow(std::string_view line)
	{
		// Text with CR LF line ends would otherwise have rows one character too wide.
		if (!line.empty() && line.back() == '\r')
			line.remove_suffix(1);
		// Once the picture is full, blank lines and comments may follow. Before that a '#' is an
		// ordinary pixel character and needs a colour like the others.
		if (static_cast<int32>(fArt.pixels.size()) == fArt.width * fArt.height) {
			if (IsBlankOrComment(line))
				return true;
			return Fail("more pixel rows than the size says");
		}
		if (static_cast<int32>(line.size()) != fArt.width)
			return Fail("a pixel row must have " + std::to_string(fArt.width) + " characters");
		for (char c : line) {
			const uint8 character = static_cast<uint8>(c);
			if (!fDefined[character])
				return Fail(std::string("no color for '") + c + "'");
			fArt.pixels.push_back(fIndexes[character]);
		}
		return true;
	}

	std::string_view fText;
	size_t fPosition = 0;
	int fLine = 0;
	bool fInPixels = false;
	// Kept apart from the indexes because index 0 is a real colour, black, and cannot stand for an
	// undefined character.
	std::array<bool, 256> fDefined {};
	std::array<uint8, 256> fIndexes {};
	IconArt fArt;
	std::string fError;
};

} // namespace

status_t ParseIconArt(std::string_view text, IconArt* art, std::string* error)
{
	if (art == nullptr)
		return B_BAD_VALUE;
	IconArtParser parser(text);
	const status_t status = parser.Parse(art);
	if (status != B_OK && error != nullptr)
		*error = parser.Error();
	return status;
}

} // namespace BPrivate
