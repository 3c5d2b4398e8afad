#include "GenericAppIcon.h"

// The art of the generic application icon, in the text form that the icon
// art reader takes: one character per pixel, the legend before the pixels.

namespace BPrivate {

namespace {

constexpr const char* kLegend = R"(
color . transparent
color o #222222      window outline
color t #4870c8      title bar
color u #a0c0f0      title bar, lit
color w #ffffff      frame, lit
color p #d8d8d8      window body
color e #999999      frame, in shade
color b #4870c8      diamond
color n #203880      diamond outline
color c #a0c0f0      diamond, lit
color k #aaaaaa      shadow
)";

constexpr const char* kLargePixels = R"(size 32 32
pixels
................................
................................
................................
................................
..ooooooooooooooooooooooooooo...
..ouuuuuuuuuuuuuuuuuuuuuuuuuok..
..otttttttttttttttttttttwwwtok..
..otttttttttttttttttttttwewtok..
..otttttttttttttttttttttwwwtok..
..otttttttttttttttttttttttttok..
..oooooooooooooooooooooooooook..
..owwwwwwwwwwwwwwwwwwwwwwwwwok..
..owpppppppppppnpppppppppppeok..
..owppppppppppncnppppppppppeok..
..owpppppppppncbbnpppppppppeok..
..owppppppppncbbbbnppppppppeok..
..owpppppppncbbbbbbnpppppppeok..
..owppppppncbbbbbbbbnppppppeok..
..owpppppncbbbbbbbbbbnpppppeok..
..owppppppnbbbbbbbbbnppppppeok..
..owpppppppnbbbbbbbnpppppppeok..
..owppppppppnbbbbbnppppppppeok..
..owpppppppppnbbbnpppppppppeok..
..owppppppppppnbnppppppppppeok..
..owpppppppppppnpppppppppppeok..
..owpppppppppppppppppppppppeok..
..oweeeeeeeeeeeeeeeeeeeeeeeeok..
..oooooooooooooooooooooooooook..
....kkkkkkkkkkkkkkkkkkkkkkkkkkk.
................................
................................
................................
)";

constexpr const char* kMiniPixels = R"(size 16 16
pixels
................
................
.ooooooooooooo..
.ouuuuuuuuuuuok.
.otttttttttttok.
.oooooooooooook.
.owwwwwwwwwwwok.
.owppppnppppeok.
.owpppnbnpppeok.
.owppnbbbnppeok.
.owpppnbnpppeok.
.owppppnppppeok.
.oweeeeeeeeeeok.
.oooooooooooook.
..kkkkkkkkkkkkk.
................
)";

IconArt ParseBuiltInArt(const char* pixels)
{
	IconArt art;
	// The art is ours and fixed: a failure here is a slip in the text above,
	// which the resource tests catch.
	ParseIconArt(std::string(kLegend) + pixels, &art);
	return art;
}

} // namespace

// Each size is parsed once, on first use, and kept until the program ends.
const IconArt& GenericAppIcon(icon_size which)
{
	static const IconArt kLarge = ParseBuiltInArt(kLargePixels);
	static const IconArt kMini = ParseBuiltInArt(kMiniPixels);
	return which == B_MINI_ICON ? kMini : kLarge;
}

} // namespace BPrivate
