// What `cmake --install` puts under the prefix: the programs, the desktop
// entry with its icon and the file managers' menu entries, each running the
// launcher on the selected folders.

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "TestProcess.h"

namespace {

namespace fs = std::filesystem;

const fs::path kStage = FOLDTALLY_STAGE_DIR;
const fs::path kShare = kStage / FOLDTALLY_DATADIR;
// The launcher as the installed files name it: under the configured
// prefix, which the stage only stands in for.
const std::string kLauncher = FOLDTALLY_INSTALLED_LAUNCHER;

struct InstalledFile {
	fs::path path;
	bool executable;
	std::vector<std::string> lines; // lines the file must hold
};

std::string ReadFile(const fs::path& path)
{
	std::ifstream stream(path, std::ios::binary);
	std::ostringstream text;
	text << stream.rdbuf();
	return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	std::istringstream stream(text);
	for (std::string line; std::getline(stream, line);)
		lines.push_back(line);
	return lines;
}

bool HasLine(const std::string& text, const std::string& line)
{
	std::vector<std::string> lines = Lines(text);
	return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Quoted(const std::string& path, char quote)
{
	return path.find(' ') == std::string::npos ? path : quote + path + quote;
}

class TemporaryFolder {
public:
	TemporaryFolder()
	{
		char name[] = "/tmp/foldtally-install-XXXXXX";
		if (mkdtemp(name) != nullptr)
			fPath = name;
	}
	~TemporaryFolder()
	{
		std::error_code error;
		if (!fPath.empty())
			fs::remove_all(fPath, error);
	}
	const fs::path& Path() const { return fPath; }

private:
	fs::path fPath;
};

} // namespace

TEST(InstallLayout, PutsTheProgramsAndTheDesktopFilesUnderThePrefix)
{
	const std::string exec = Quoted(kLauncher, '"') + " %F";
	const std::string shellWord = Quoted(kLauncher, '\'');
	const fs::path bin = kStage / FOLDTALLY_BINDIR;
	const InstalledFile files[] = {
	    {bin / "foldtally", true, {}},
	    {bin / "foldtally-list", true, {}},
	    {kShare / "applications/foldtally.desktop",
	     false,
	     {"Exec=" + exec, "TryExec=" + kLauncher, "Icon=foldtally", "StartupWMClass=Foldtally"}},
	    {kShare / "icons/hicolor/32x32/apps/foldtally.png", false, {}},
	    {kShare / "icons/hicolor/scalable/apps/foldtally.svg", false, {}},
	    {kShare / "nautilus/scripts/Foldtally",
	     true,
	     {"foldtally=" + shellWord, "exec \"$foldtally\" -- \"$@\""}},
	    {kShare / "nemo/actions/foldtally.nemo_action",
	     false,
	     {"Exec=" + shellWord + " %F", "Dependencies=" + kLauncher + ";", "Extensions=dir;"}},
	    // Dolphin refuses to run a service menu that is not executable.
	    {kShare / "kio/servicemenus/foldtally.desktop",
	     true,
	     {"Exec=" + exec, "MimeType=inode/directory;"}},
	    {kShare / "foldtally/foldtally-uca.xml",
	     false,
	     {"\t<command>" + shellWord + " %F</command>"}},
	};
	for (const InstalledFile& file : files) {
		struct stat status;
		ASSERT_EQ(stat(file.path.c_str(), &status), 0) << file.path << " is not installed";
		EXPECT_EQ((status.st_mode & 0111) == 0111, file.executable) << file.path;
		std::string text = ReadFile(file.path);
		for (const std::string& line : file.lines)
			EXPECT_TRUE(HasLine(text, line)) << file.path << " lacks: " << line;
	}
}

TEST(InstallLayout, IconsArePictures)
{
	const unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	fs::path icons = kShare / "icons/hicolor";
	for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128"}) {
		std::string bytes = ReadFile(icons / size / "apps/foldtally.png");
		ASSERT_GE(bytes.size(), sizeof(kPngSignature)) << size;
		EXPECT_EQ(bytes.compare(0, sizeof(kPngSignature),
		                        std::string(kPngSignature, kPngSignature + sizeof(kPngSignature))),
		          0)
		    << size;
	}
}

TEST(DesktopEntry, PassesDesktopFileValidate)
{
	if (FindProgram("desktop-file-validate").empty())
		GTEST_SKIP() << "desktop-file-validate is not installed (package desktop-file-utils)";
	int checked = 0;
	for (const fs::directory_entry& entry : fs::directory_iterator(kShare / "applications")) {
		if (entry.path().extension() != ".desktop")
			continue;
		CommandResult result =
		    RunCommand({"desktop-file-validate", entry.path().string()}, TestEnvironment());
		EXPECT_EQ(result.status, 0) << entry.path();
		EXPECT_EQ(result.output + result.errorOutput, "") << entry.path();
		checked++;
	}
	EXPECT_EQ(checked, 1);
}

// Whatever comes first among the data folders, Foldtally's entries never
// answer for folders: with only its entries known, once the desktop
// database is made, no program opens a folder.
TEST(DesktopEntry, NeverBecomesTheProgramThatOpensFolders)
{
	for (const char* tool : {"update-desktop-database", "xdg-mime"}) {
		if (FindProgram(tool).empty())
			GTEST_SKIP() << tool << " is not installed";
	}
	TemporaryFolder folder;
	ASSERT_FALSE(folder.Path().empty());
	fs::path data = folder.Path() / "data";
	fs::create_directories(data);
	fs::copy(kShare / "applications", data / "applications", fs::copy_options::recursive);
	CommandResult update = RunCommand(
	    {"update-desktop-database", (data / "applications").string()}, TestEnvironment());
	ASSERT_EQ(update.status, 0) << update.errorOutput;
	EXPECT_EQ(ReadFile(data / "applications/mimeinfo.cache").find("foldtally"), std::string::npos);

	TestEnvironment environment;
	environment.Set("HOME", folder.Path().string());
	environment.Set("XDG_DATA_HOME", (folder.Path() / "home-data").string());
	environment.Set("XDG_DATA_DIRS", data.string());
	environment.Set("XDG_CONFIG_HOME", (folder.Path() / "config").string());
	environment.Set("XDG_CONFIG_DIRS", (folder.Path() / "config").string());
	for (const char* variable : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
	                             "GNOME_DESKTOP_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY"})
		environment.Unset(variable);
	CommandResult query = RunCommand({"xdg-mime", "query", "default", "inode/directory"}, environment);
	EXPECT_EQ(query.output.find("foldtally"), std::string::npos) << query.output;
}
