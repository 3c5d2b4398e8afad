// BAppFileInfo over files the build gave resources, and over files without.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <AppFileInfo.h>
#include <Bitmap.h>
#include <File.h>

#include "GenericAppIcon.h"
#include "ResourceTestFiles.h"

using namespace ResourceTestFiles;

namespace {

// The pixels of a colour-mapped icon bitmap, without row padding.
std::vector<uint8> Pixels(const BBitmap& bitmap, int32 size)
{
	std::vector<uint8> pixels;
	const uint8* bits = static_cast<const uint8*>(bitmap.Bits());
	// Rows lie BytesPerRow() apart, which can be more than `size`, so each row is copied on its
	// own. `size` must not exceed the bitmap's width or height; the result holds size * size
	// bytes, as the art's pixel lists do.
	for (int32 row = 0; row < size; row++)
		pixels.insert(pixels.end(), bits + row * bitmap.BytesPerRow(),
			bits + row * bitmap.BytesPerRow() + size);
	return pixels;
}

BRect IconBounds(icon_size which)
{
	// An icon_size is the side in pixels, and a BRect includes its right and bottom edges: 32
	// gives 0 to 31, which is 32 pixels.
	return BRect(0, 0, which - 1, which - 1);
}

class AppFileInfoOnBuiltFile : public testing::Test {
protected:
	AppFileInfoOnBuiltFile() :
		fFile(kProbeObject, B_READ_ONLY),
		fInfo(&fFile)
	{
	}

	// Declared before fInfo because members are made in this order and fInfo's constructor is
	// given the address of fFile.
	BFile fFile;
	BAppFileInfo fInfo;
};

TEST_F(AppFileInfoOnBuiltFile, IconsAreTheArt)
{
	ASSERT_EQ(fInfo.InitCheck(), B_OK);
	// Bitmaps as the icon view makes them: not accepting views, not
	// contiguous.
	BBitmap large(IconBounds(B_LARGE_ICON), B_CMAP8, false, false);
	BBitmap mini(IconBounds(B_MINI_ICON), B_CMAP8);
	ASSERT_EQ(fInfo.GetIcon(&large, B_LARGE_ICON), B_OK);
	ASSERT_EQ(fInfo.GetIcon(&mini, B_MINI_ICON), B_OK);
	EXPECT_EQ(Pixels(large, 32), ReadArt("Foldtally-32.icon").pixels);
	EXPECT_EQ(Pixels(mini, 16), ReadArt("Foldtally-16.icon").pixels);

	// A file with an icon of its own must give that art here too, not the generic icon.
	BBitmap tracker(IconBounds(B_LARGE_ICON), B_CMAP8);
	ASSERT_EQ(fInfo.GetTrackerIcon(&tracker, B_LARGE_ICON), B_OK);
	EXPECT_EQ(Pixels(tracker, 32), ReadArt("Foldtally-32.icon").pixels);
}

TEST_F(AppFileInfoOnBuiltFile, SignatureTypeFlagsAndVersions)
{
	char text[B_MIME_TYPE_LENGTH];
	ASSERT_EQ(fInfo.GetSignature(text), B_OK);
	EXPECT_STREQ(text, "application/x-vnd.FoldtallyDevs-Foldtally");
	ASSERT_EQ(fInfo.GetType(text), B_OK);
	EXPECT_STREQ(text, "application/x-vnd.Be-elfexecutable");

	// Starts with all bits set, so a 0 afterwards shows that the call wrote the value.
	uint32 flags = 0xffffffff;
	ASSERT_EQ(fInfo.GetAppFlags(&flags), B_OK);
	EXPECT_EQ(flags, 0u);

	version_info app;
	ASSERT_EQ(fInfo.GetVersionInfo(&app, B_APP_VERSION_KIND), B_OK);
	EXPECT_EQ(app.major, 1u);
	EXPECT_EQ(app.middle, 1u);
	EXPECT_EQ(app.minor, 0u);
	EXPECT_EQ(app.variety, 5u);
	EXPECT_EQ(app.internal, 0u);
	EXPECT_STREQ(app.short_info, "Foldtally");
	// rfind with position 0 can match only at the start, so this is a prefix test and leaves the
	// text after the first line open.
	EXPECT_EQ(std::string(app.long_info).rfind("Lists the files in a selected Directory\n", 0), 0u);

	version_info system;
	// Filled with a non-zero pattern first: the zeros and empty strings expected below have to
	// come from GetVersionInfo, not from memory that happened to be clear.
	memset(&system, 0x55, sizeof(system));
	ASSERT_EQ(fInfo.GetVersionInfo(&system, B_SYSTEM_VERSION_KIND), B_OK);
	EXPECT_EQ(system.major + system.middle + system.minor + system.variety + system.internal, 0u);
	EXPECT_STREQ(system.short_info, "");
	EXPECT_STREQ(system.long_info, "");
}

TEST_F(AppFileInfoOnBuiltFile, RefusesBitmapsThatDoNotFitTheIcon)
{
	// Each bitmap breaks one condition: this one is 32 wide but only 16 high, the next has the
	// right size in another colour space, and the third is a proper mini icon offered for the
	// large one.
	BBitmap wrongSize(BRect(0, 0, 31, 15), B_CMAP8);
	BBitmap wrongSpace(IconBounds(B_LARGE_ICON), B_RGB32);
	BBitmap mini(IconBounds(B_MINI_ICON), B_CMAP8);
	EXPECT_EQ(fInfo.GetIcon(&wrongSize, B_LARGE_ICON), B_BAD_VALUE);
	EXPECT_EQ(fInfo.GetIcon(&wrongSpace, B_LARGE_ICON), B_BAD_VALUE);
	EXPECT_EQ(fInfo.GetIcon(&mini, B_LARGE_ICON), B_BAD_VALUE);
	EXPECT_EQ(fInfo.GetIcon(nullptr, B_LARGE_ICON), B_BAD_VALUE);
	EXPECT_EQ(fInfo.GetTrackerIcon(&wrongSize, B_LARGE_ICON), B_BAD_VALUE);
}

TEST(AppFileInfo, KeepsNothingOfTheFileOnceMade)
{
	BAppFileInfo info;
	{
		// The file is closed at the end of this scope, so the signature read below has to come
		// from what SetTo took in.
		BFile file(kProbeProgram, B_READ_ONLY);
		ASSERT_EQ(info.SetTo(&file), B_OK);
	}
	char signature[B_MIME_TYPE_LENGTH];
	EXPECT_EQ(info.GetSignature(signature), B_OK);
}

// Files without usable resources, each with the status GetIcon gives.
struct FallbackCase {
	const char* name;
	std::string path;
	// Compared with InitCheck() only as success or failure; the exact code is not checked.
	status_t initStatus;
};

// GoogleTest finds this by argument-dependent lookup and shows the case by its name in messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const FallbackCase& c, std::ostream* os)
{
	*os << c.name;
}

class TrackerIconFallback : public testing::TestWithParam<FallbackCase> {};

TEST_P(TrackerIconFallback, GivesTheGenericApplicationIcon)
{
	BFile file(GetParam().path.c_str(), B_READ_ONLY);
	BAppFileInfo info(&file);
	EXPECT_EQ(info.InitCheck() == B_OK, GetParam().initStatus == B_OK);
	for (icon_size which : {B_LARGE_ICON, B_MINI_ICON}) {
		SCOPED_TRACE(which);
		BBitmap icon(IconBounds(which), B_CMAP8);
		// The same bitmap goes to both calls: GetIcon has to fail for want of an icon, and
		// GetTrackerIcon then has to succeed by falling back.
		EXPECT_NE(info.GetIcon(&icon, which), B_OK);
		ASSERT_EQ(info.GetTrackerIcon(&icon, which), B_OK);
		const BPrivate::IconArt& generic = BPrivate::GenericAppIcon(which);
		// Pixels returns which * which bytes, so the generic art must have that width for the
		// comparison to make sense.
		ASSERT_EQ(generic.width, which);
		EXPECT_EQ(Pixels(icon, which), generic.pixels);
	}
	// Only the icon has a fallback; the signature of such a file is still an error.
	char signature[B_MIME_TYPE_LENGTH];
	EXPECT_NE(info.GetSignature(signature), B_OK);
}

// Both files can be opened, so InitCheck is expected to succeed and the failure shows only when an
// icon or signature is asked for.
INSTANTIATE_TEST_SUITE_P(Files, TrackerIconFallback,
	testing::Values(FallbackCase {"ElfWithoutResources", kProbeBare, B_OK},
		FallbackCase {"NotAnElfFile", SourceFile("Foldtally.rdef").string(), B_OK}),
	[](const testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

TEST(AppFileInfo, FileThatIsNotThereGivesNoIconAtAll)
{
	BFile file("/nonexistent/Foldtally", B_READ_ONLY);
	BAppFileInfo info(&file);
	EXPECT_EQ(info.InitCheck(), B_ENTRY_NOT_FOUND);
	BBitmap icon(IconBounds(B_LARGE_ICON), B_CMAP8);
	// A copy from before both calls, to show that a failed call leaves the caller's bitmap
	// untouched.
	std::vector<uint8> before = Pixels(icon, 32);
	EXPECT_NE(info.GetIcon(&icon, B_LARGE_ICON), B_OK);
	EXPECT_NE(info.GetTrackerIcon(&icon, B_LARGE_ICON), B_OK);
	EXPECT_EQ(Pixels(icon, 32), before);
}

TEST(AppFileInfo, DamagedResourcesFallBackToo)
{
	fixture::TempDir folder;
	const std::filesystem::path damaged = folder / "damaged";
	std::vector<uint8> bytes = ReadBytes(kProbeObject);
	// The file ends with the table's last end mark (8 bytes of 0xff), the check sum (4) and a zero
	// word (4). The twelfth byte from the end therefore belongs to the end mark, and flipping it
	// turns 0xff into 0 while the stored sum stays the same.
	bytes[bytes.size() - 12] ^= 0xff; // inside the info table: its check sum fails
	WriteBytes(damaged, bytes);
	BFile file(damaged.c_str(), B_READ_ONLY);
	BAppFileInfo info(&file);
	BBitmap icon(IconBounds(B_LARGE_ICON), B_CMAP8);
	EXPECT_NE(info.GetIcon(&icon, B_LARGE_ICON), B_OK);
	ASSERT_EQ(info.GetTrackerIcon(&icon, B_LARGE_ICON), B_OK);
	EXPECT_EQ(Pixels(icon, 32), BPrivate::GenericAppIcon(B_LARGE_ICON).pixels);
}

} // namespace
