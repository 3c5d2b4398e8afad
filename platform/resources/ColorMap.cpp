#include <GraphicsDefs.h>

#include <array>

// The 8-bit colour map of this platform, our own design. Icons and B_CMAP8
// bitmaps store one index into it per pixel.
//
//   0 ..215  a 6 x 6 x 6 colour cube: index 36 r + 6 g + b, each of r, g, b
//            from 0 to 5 standing for the level 51 times it (0, 51, ... 255).
//            Black is 0, white 215; the cube's own greys sit at 0, 43, 86,
//            129, 172 and 215.
// 216 ..240  the other 25 greys of a 31-step grey ramp (the levels
//            round(k * 255 / 30) that the cube lacks), darkest first, so that
//            the cube and these give every grey in steps of about 8.5.
// 241 ..254  fourteen shades that the cube renders poorly and that desktop art
//            needs: the panel grey 216, warm folder yellows and browns, soft
//            blues, a paper white.
//      255  B_TRANSPARENT_MAGIC_CMAP8, shown as B_TRANSPARENT_COLOR: the
//            transparent pixel.
//
// The inversion map sends each index to the colour nearest its negative; the
// index map sends each 15-bit colour (five bits per component, red highest)
// to the nearest colour of the map, never to the transparent index.

namespace {

constexpr int kCubeSize = 216;
constexpr int kCubeSide = 6;
constexpr int kCubeStep = 51;
constexpr int kRampStart = 216;
constexpr int kRampSteps = 30;
constexpr int kRampGreys = kRampSteps - 1 - (kCubeSide - 2);
constexpr int kShadesStart = 241;
constexpr int kColorCount = 256;
constexpr int kFifteenBitColors = 32768;

constexpr std::array<rgb_color, 14> kExtraShades = {{
	{216, 216, 216, 255}, // the panel grey of windows and views
	{255, 250, 232, 255}, // paper
	{255, 232, 160, 255}, // folder highlight
	{248, 208, 104, 255}, // folder face
	{232, 176, 64, 255}, // folder shade
	{192, 136, 40, 255}, // folder edge
	{128, 84, 24, 255}, // folder outline
	{80, 52, 16, 255}, // dark brown
	{160, 192, 240, 255}, // soft blue
	{72, 112, 200, 255}, // mid blue
	{32, 56, 128, 255}, // ink blue
	{96, 176, 96, 255}, // leaf green
	{224, 72, 56, 255}, // signal red
	{248, 152, 40, 255}, // orange
}};

int Distance(const rgb_color& a, int red, int green, int blue)
{
	const int dr = a.red - red;
	const int dg = a.green - green;
	const int db = a.blue - blue;
	return dr * dr + dg * dg + db * db;
}

// The nearest opaque colour of `colors` to (red, green, blue); the first of
// equally near ones.
uint8 NearestIndex(const rgb_color* colors, int red, int green, int blue)
{
	int best = 0;
	int bestDistance = Distance(colors[0], red, green, blue);
	for (int i = 1; i < B_TRANSPARENT_MAGIC_CMAP8; i++) {
		const int distance = Distance(colors[i], red, green, blue);
		if (distance < bestDistance) {
			best = i;
			bestDistance = distance;
		}
	}
	return static_cast<uint8>(best);
}

void FillColors(color_map& map)
{
	for (int i = 0; i < kCubeSize; i++) {
		const uint8 red = static_cast<uint8>(i / (kCubeSide * kCubeSide) * kCubeStep);
		const uint8 green = static_cast<uint8>(i / kCubeSide % kCubeSide * kCubeStep);
		const uint8 blue = static_cast<uint8>(i % kCubeSide * kCubeStep);
		map.color_list[i] = {red, green, blue, 255};
	}
	int next = kRampStart;
	for (int k = 1; k < kRampSteps; k++) {
		if (k % (kRampSteps / (kCubeSide - 1)) == 0)
			continue; // a grey of the cube
		const uint8 level = static_cast<uint8>((k * 255 + kRampSteps / 2) / kRampSteps);
		map.color_list[next++] = {level, level, level, 255};
	}
	for (size_t i = 0; i < kExtraShades.size(); i++)
		map.color_list[kShadesStart + i] = kExtraShades[i];
	map.color_list[B_TRANSPARENT_MAGIC_CMAP8] = B_TRANSPARENT_COLOR;
}

void FillInversionMap(color_map& map)
{
	for (int i = 0; i < B_TRANSPARENT_MAGIC_CMAP8; i++) {
		const rgb_color& color = map.color_list[i];
		map.inversion_map[i] =
			NearestIndex(map.color_list, 255 - color.red, 255 - color.green, 255 - color.blue);
	}
	map.inversion_map[B_TRANSPARENT_MAGIC_CMAP8] = B_TRANSPARENT_MAGIC_CMAP8;
}

// Widens a five-bit component to eight bits, so that 31 becomes 255.
int Widen(int component)
{
	return component << 3 | component >> 2;
}

void FillIndexMap(color_map& map)
{
	for (int rgb = 0; rgb < kFifteenBitColors; rgb++) {
		map.index_map[rgb] = NearestIndex(map.color_list, Widen(rgb >> 10 & 0x1f),
			Widen(rgb >> 5 & 0x1f), Widen(rgb & 0x1f));
	}
}

color_map MakeSystemColors()
{
	color_map map {};
	map.id = 1;
	FillColors(map);
	FillInversionMap(map);
	FillIndexMap(map);
	return map;
}

} // namespace

static_assert(kRampStart + kRampGreys == kShadesStart);
static_assert(kShadesStart + kExtraShades.size() == B_TRANSPARENT_MAGIC_CMAP8);
static_assert(kColorCount == B_TRANSPARENT_MAGIC_CMAP8 + 1);

// The map is built once, on first use, and never changes afterwards; it lives
// until the program ends.
const color_map* system_colors()
{
	static const color_map kMap = MakeSystemColors();
	return &kMap;
}
