/*
 * Defines the colours, pixel formats, drawing modes and 8-bit palette tables that bitmap and
 * interface code builds on.
 */
#ifndef FOLDTALLY_PLATFORM_GRAPHICS_DEFS_H
#define FOLDTALLY_PLATFORM_GRAPHICS_DEFS_H

#include <SupportDefs.h>

struct rgb_color {
	uint8 red;
	uint8 green;
	uint8 blue;
	uint8 alpha;

	// Alpha counts too, so B_TRANSPARENT_COLOR differs from an opaque 0x77, 0x74, 0x77.
	constexpr bool operator==(const rgb_color& o) const
	{
		return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
	}
	constexpr bool operator!=(const rgb_color& o) const { return !(*this == o); }
};

enum color_space {
	B_NO_COLOR_SPACE = 0x0000,
	B_RGB32 = 0x0008,
	B_RGBA32 = 0x2008,
	B_CMAP8 = 0x0004,
	B_GRAY8 = 0x0002,
};

// The system's 8-bit colour map: each of the 256 indexes names a colour.
struct color_map {
	int32 id;
	rgb_color color_list[256];
	uint8 inversion_map[256];
	// One palette index per colour cut to five bits a channel: 32 * 32 * 32 = 32768.
	uint8 index_map[32768];
};

// Takes the last index, 255, so a B_CMAP8 pixel holding it means transparent, not color_list[255].
constexpr uint8 B_TRANSPARENT_MAGIC_CMAP8 = 0xff;
constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};

enum drawing_mode {
	B_OP_COPY,
	B_OP_OVER,
	B_OP_ERASE,
	B_OP_INVERT,
	B_OP_ADD,
	B_OP_SUBTRACT,
	B_OP_BLEND,
	B_OP_MIN,
	B_OP_MAX,
	B_OP_SELECT,
	B_OP_ALPHA,
};

const color_map* system_colors();

#endif
