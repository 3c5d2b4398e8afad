// What `cmake --install` puts under the prefix for the desktop: the
// programs, the desktop entry with its icon and the file managers' menu
// entries, each running the launcher on the selected folders.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct InstalledFile {
	const char* path; // below the prefix
	bool executable;
	std::vector<const char*> lines; // lines the file must hold
};

std::string ReadFile(const fs::path& path)
{
	std::ifstream stream(path, std::ios::binary);
	std::ostringstream text;
	text << stream.rdbuf();
	return text.str();
}

bool HasLine(const std::string& text, const std::string& line)
{
	std::istringstream lines(text);
	for (std::string candidate; std::getline(lines, candidate);) {
		if (candidate == line)
			return true;
	}
	return false;
}

} // namespace

TEST(InstallLayout, PutsTheDesktopFilesUnderThePrefix)
{
	const std::string bin = FOLDTALLY_BINDIR;
	const std::string share = FOLDTALLY_DATADIR;
	const InstalledFile files[] = {
	    {"/foldtally", true, {}},
	    {"/foldtally-list", true, {}},
	};
	const InstalledFile shared[] = {
	    {"/applications/foldtally.desktop",
	     false,
	     {"Exec=foldtally %F", "MimeType=inode/directory;", "Icon=foldtally"}},
	    {"/icons/hicolor/32x32/apps/foldtally.png", false, {}},
	    {"/icons/hicolor/scalable/apps/foldtally.svg", false, {}},
	    {"/nautilus/scripts/Foldtally", true, {"exec \"$foldtally\" -- \"$@\""}},
	    {"/nemo/actions/foldtally.nemo_action", false, {"Exec=foldtally %F", "Extensions=dir;"}},
	    {"/kio/servicemenus/foldtally.desktop",
	     true,
	     {"Exec=foldtally %F", "MimeType=inode/directory;"}},
	    {"/foldtally/foldtally-uca.xml", false, {"\t<command>foldtally %F</command>"}},
	};
	auto check = [](const fs::path& path, const InstalledFile& file) {
		struct stat status;
		ASSERT_EQ(stat(path.c_str(), &status), 0) << path << " is not installed";
		EXPECT_EQ((status.st_mode & 0111) == 0111, file.executable) << path;
		std::string text = ReadFile(path);
		for (const char* line : file.lines)
			EXPECT_TRUE(HasLine(text, line)) << path << " lacks: " << line;
	};
	for (const InstalledFile& file : files)
		check(fs::path(FOLDTALLY_STAGE_DIR) / (bin + file.path), file);
	for (const InstalledFile& file : shared)
		check(fs::path(FOLDTALLY_STAGE_DIR) / (share + file.path), file);
}

TEST(InstallLayout, IconsArePictures)
{
	const unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	fs::path icons = fs::path(FOLDTALLY_STAGE_DIR) / FOLDTALLY_DATADIR / "icons/hicolor";
	for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128"}) {
		std::string bytes = ReadFile(icons / size / "apps/foldtally.png");
		ASSERT_GE(bytes.size(), sizeof(kPngSignature)) << size;
		EXPECT_EQ(bytes.compare(0, sizeof(kPngSignature),
		                        std::string(kPngSignature, kPngSignature + sizeof(kPngSignature))),
		          0)
		    << size;
	}
}
