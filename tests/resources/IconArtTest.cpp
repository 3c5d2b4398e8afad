// The icon art, its text form, and the colour map it is drawn in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <AppFileInfo.h>
#include <GraphicsDefs.h>

#include "GenericAppIcon.h"
#include "IconArt.h"
#include "ResourceTestFiles.h"

using namespace ResourceTestFiles;

namespace {

TEST(SystemColors, MapsEveryFifteenBitColourToANearOpaqueIndex)
{
	const color_map* map = system_colors();
	ASSERT_NE(map, nullptr);
	EXPECT_EQ(map, system_colors()) << "one map for the whole program";
	EXPECT_EQ(map->color_list[B_TRANSPARENT_MAGIC_CMAP8], B_TRANSPARENT_COLOR);

	// The index has 15 bits: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4. The low three
	// bits of each component are dropped, so 255 becomes 31 and white looks up entry 32767.
	const auto index = [&](int red, int green, int blue) {
		return map->index_map[(red >> 3) << 10 | (green >> 3) << 5 | blue >> 3];
	};
	EXPECT_EQ(map->color_list[index(0, 0, 0)], (rgb_color {0, 0, 0, 255}));
	EXPECT_EQ(map->color_list[index(255, 255, 255)], (rgb_color {255, 255, 255, 255}));
	EXPECT_NE(std::find(std::begin(map->color_list), std::end(map->color_list),
				  rgb_color {216, 216, 216, 255}),
		std::end(map->color_list))
		<< "the panel grey is in the map";
	// Inverting works on indexes, not colours: the entry for black's index must be white's index.
	EXPECT_EQ(map->inversion_map[index(0, 0, 0)], index(255, 255, 255));

	// The cube's step is 51, so no colour is further than about half a step
	// per component from its index's colour.
	for (int rgb = 0; rgb < 32768; rgb++) {
		const uint8 i = map->index_map[rgb];
		ASSERT_NE(i, B_TRANSPARENT_MAGIC_CMAP8) << "15-bit colour " << rgb;
		const rgb_color& c = map->color_list[i];
		// Undoes the packing with the low three bits as zero, so entry 32767 becomes 248, 248,
		// 248. Against white that is a distance of 7 + 7 + 7 = 21.
		const int red = (rgb >> 10 & 31) << 3, green = (rgb >> 5 & 31) << 3, blue = (rgb & 31) << 3;
		// The limit of 90 is on the sum of the three differences, so one component may be more
		// than 30 off if the others are closer.
		ASSERT_LE(std::abs(c.red - red) + std::abs(c.green - green) + std::abs(c.blue - blue),
			3 * 30)
			<< "15-bit colour " << rgb;
	}
}

TEST(IconArt, FoldtallyArtHasTheIconSizesOnATransparentGround)
{
	// The first element names std::pair and fixes the list's type; the second pair of braces only
	// follows it.
	for (const auto& [name, size] :
		{std::pair {"Foldtally-32.icon", 32}, {"Foldtally-16.icon", 16}}) {
		SCOPED_TRACE(name);
		const BPrivate::IconArt art = ReadArt(name);
		ASSERT_EQ(art.width, size);
		ASSERT_EQ(art.height, size);
		EXPECT_EQ(art.pixels.front(), B_TRANSPARENT_MAGIC_CMAP8) << "top left";
		// Pixels are stored row by row from the top, so index size - 1 is the end of the first
		// row.
		EXPECT_EQ(art.pixels[size - 1], B_TRANSPARENT_MAGIC_CMAP8) << "top right";
		const auto opaque = std::count_if(art.pixels.begin(), art.pixels.end(),
			[](uint8 index) { return index != B_TRANSPARENT_MAGIC_CMAP8; });
		// More than half the square must be drawn: over 512 of 1024 pixels for the large icon,
		// over 128 of 256 for the small one.
		EXPECT_GT(opaque, size * size / 2) << "a picture, not a blank";
	}
	for (icon_size which : {B_LARGE_ICON, B_MINI_ICON}) {
		const BPrivate::IconArt& generic = BPrivate::GenericAppIcon(which);
		EXPECT_EQ(generic.width, which);
		EXPECT_EQ(generic.pixels.size(), static_cast<size_t>(which * which));
	}
}

const RefusedText kArtErrors[] = {
	{"ColourNotInTheMap", "size 2 1\ncolor x #123456\npixels\nxx\n",
		"line 2: color #123456 is not"},
	{"RowTooShort", "size 2 2\ncolor x #000000\npixels\nxx\nx\n",
		"line 5: a pixel row must have 2"},
	{"UndefinedCharacter", "size 2 1\ncolor x #000000\npixels\nxy\n", "line 4: no color for 'y'"},
	{"TooFewRows", "size 1 2\ncolor x #000000\npixels\nx\n", "fewer pixel rows"},
	{"TooManyRows", "size 1 1\ncolor x #000000\npixels\nx\nx\n", "line 5: more pixel rows"},
	{"ColourDefinedTwice", "size 1 1\ncolor x #000000\ncolor x #ffffff\n",
		"line 3: color 'x' defined twice"},
	{"PixelsBeforeSize", "pixels\n", "line 1: pixels before size"},
};

class IconArtErrors : public testing::TestWithParam<RefusedText> {};

TEST_P(IconArtErrors, NameTheFaultAndItsLine)
{
	BPrivate::IconArt art;
	std::string error;
	EXPECT_NE(BPrivate::ParseIconArt(GetParam().text, &art, &error), B_OK);
	// Looks for a part of the message only, so the wording around it can change without breaking
	// the case.
	EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, IconArtErrors, testing::ValuesIn(kArtErrors), NameOfCase);

TEST(IconArt, TransparentAndMappedColoursBecomeTheirIndexes)
{
	// The text also has a comment line and a word after the colour value, both of which the parser
	// has to accept. No error string is passed, so that argument must stay optional.
	BPrivate::IconArt art;
	ASSERT_EQ(BPrivate::ParseIconArt("# two pixels\nsize 2 1\ncolor . transparent\n"
									 "color w #ffffff   white\npixels\n.w\n",
				  &art),
		B_OK);
	const color_map* map = system_colors();
	ASSERT_EQ(art.pixels.size(), 2u);
	EXPECT_EQ(art.pixels[0], B_TRANSPARENT_MAGIC_CMAP8);
	// Compared through the colour list, so the test does not fix which index the parser picks for
	// white.
	EXPECT_EQ(map->color_list[art.pixels[1]], (rgb_color {255, 255, 255, 255}));
}

// Renders the large icon through the tool and ImageMagick, as one looks at
// the art, and compares a pixel of the picture with the art.
TEST(IconArt, RendersToAPictureThatShowsTheArt)
{
	fixture::TempDir folder;
	const std::string ppm = folder / "icon.ppm";
	// With 1 as the last argument, the checks below expect one picture pixel for each pixel of the
	// art.
	const fixture::ProcessResult render = RunCommand(std::string("'") + kRescomp + "' --render '"
		+ SourceFile("Foldtally-32.icon").string() + "' '" + ppm + "' 1");
	ASSERT_EQ(render.exitCode, 0) << render.err;
	const std::vector<uint8> bytes = ReadBytes(ppm);
	const std::string header = "P6\n32 32\n255\n";
	// 13 bytes of header and 3072 of colour make 3085. This has to hold before the loop below,
	// which reads at offsets worked out from it.
	ASSERT_EQ(bytes.size(), header.size() + 32 * 32 * 3);
	EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);

	const BPrivate::IconArt art = ReadArt("Foldtally-32.icon");
	const color_map* map = system_colors();
	for (size_t i = 0; i < art.pixels.size(); i++) {
		// Whatever the tool paints for a transparent pixel is left open; only drawn pixels are
		// compared.
		if (art.pixels[i] == B_TRANSPARENT_MAGIC_CMAP8)
			continue;
		const rgb_color& c = map->color_list[art.pixels[i]];
		// A P6 picture has three bytes per pixel and no alpha, hence the 255 filled in for the
		// comparison. Pixel 33, the second of the second row, starts at 13 + 99 = 112.
		const uint8* p = bytes.data() + header.size() + i * 3;
		ASSERT_EQ((rgb_color {p[0], p[1], p[2], 255}), c) << "pixel " << i;
	}

	// Placed after the checks on the tool's own picture, so those run whether or not ImageMagick
	// is there.
	if (std::string(FOLDTALLY_CONVERT).empty())
		GTEST_SKIP() << "ImageMagick's convert was not found when the tests were configured";
	const std::string png = folder / "icon.png";
	const fixture::ProcessResult convert =
		RunCommand(std::string(FOLDTALLY_CONVERT) + " '" + ppm + "' '" + png + "'");
	EXPECT_EQ(convert.exitCode, 0) << convert.err;
	// Only success and a non-empty file are asked of the conversion; the PNG's pixels are not
	// compared.
	EXPECT_GT(std::filesystem::file_size(png), 0u);
}

} // namespace
