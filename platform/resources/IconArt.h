#ifndef FOLDTALLY_PLATFORM_ICON_ART_H
#define FOLDTALLY_PLATFORM_ICON_ART_H

#include <string>
#include <string_view>
#include <vector>

#include <SupportDefs.h>

namespace BPrivate {

// A colour-mapped picture: one index of the system colour map per pixel,
// row by row.
struct IconArt {
	int32 width = 0;
	int32 height = 0;
	std::vector<uint8> pixels;
};

// Reads icon art from its text form, one character per pixel:
//
//   # a comment, up to the end of the line
//   size 32 32
//   color . transparent
//   color k #503410      every colour must be one of the system colour map
//   pixels
//   ....kkkk....         `height` lines of exactly `width` characters
//
// On failure `error` (if given) says what and on which line.
status_t ParseIconArt(std::string_view text, IconArt* art, std::string* error = nullptr);

} // namespace BPrivate

#endif
