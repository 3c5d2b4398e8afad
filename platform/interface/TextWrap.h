#ifndef FOLDTALLY_PLATFORM_INTERFACE_TEXT_WRAP_H
#define FOLDTALLY_PLATFORM_INTERFACE_TEXT_WRAP_H

#include <functional>
#include <string>
#include <vector>

namespace BPrivate {

// How wide a piece of text is drawn, in whatever unit the width is given.
typedef std::function<double(const std::string& text)> TextMeasure;

// `text` as lines no wider than `width`. Lines break at spaces and at the
// text's own line feeds; a word too wide for a line (a path, usually) is
// broken after a "/" where one fits, else at any character boundary, never
// inside a UTF-8 sequence. A line holds at least one character, however
// narrow `width` is.
std::vector<std::string> WrapText(const std::string& text, double width,
	const TextMeasure& measure);

} // namespace BPrivate

#endif
