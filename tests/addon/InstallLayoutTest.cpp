// What `cmake --install` puts under the prefix: the programs, the desktop
// entry with its icon and the file managers' menu entries, each running the
// launcher on the selected folders, the manual pages and the completion of
// foldtally-list in bash.

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "FixtureTree.h"

namespace {

namespace fs = std::filesystem;

// The folder that stands in for the root of the installation; the checks read the installed files
// below it.
const fs::path kStage = FOLDTALLY_STAGE_DIR;
// Built from kStage, so it must stay below it. FOLDTALLY_DATADIR has to be relative, because
// operator/ drops the left side before an absolute path.
const fs::path kShare = kStage / FOLDTALLY_DATADIR;
// The launcher as the installed files name it: under the configured
// prefix, which the stage only stands in for.
const std::string kLauncher = FOLDTALLY_INSTALLED_LAUNCHER;
// foldtally-diff, which the comparison's entries run, beside it.
const std::string kDiff = fs::path(kLauncher).replace_filename("foldtally-diff").string();
// The script that the completion tests source first; they are skipped when it is not there.
const char* const kBashCompletion = "/usr/share/bash-completion/bash_completion";

// One row of the table of expected files. `executable` asks for all three execute bits, and an
// empty `lines` leaves the content unchecked.
struct InstalledFile {
	fs::path path;
	bool executable;
	std::vector<std::string> lines; // lines the file must hold
};

// The file's bytes; nothing when there is no such file.
std::string ReadFileIfThere(const fs::path& path)
{
	// An empty result leaves the verdict to the caller: the icon test fails on it, while the test
	// of the MIME cache takes it as naming no program.
	return fixture::Exists(path) ? fixture::ReadFile(path) : std::string();
}

// Splits at newlines and drops them. A last line without one still counts, and a final newline
// adds no empty line: "a\nb" and "a\nb\n" both give two.
std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	std::istringstream stream(text);
	for (std::string line; std::getline(stream, line);)
		lines.push_back(line);
	return lines;
}

// Compares whole lines, leading tabs included, so that a "TryExec=" line cannot pass for the
// "Exec=" line that is asked for.
bool HasLine(const std::string& text, const std::string& line)
{
	std::vector<std::string> lines = Lines(text);
	return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Quotes only a path with a space in it, so /opt/foldtally stays bare and /opt/my apps/foldtally
// is wrapped in `quote`. The expected lines depend on this matching what the installed files do.
std::string Quoted(const std::string& path, char quote)
{
	return path.find(' ') == std::string::npos ? path : quote + path + quote;
}

// The options that the option lines of a --help text name, as spelt there
// up to an '=': "  -o, --output=FILE  write ..." gives "-o" and "--output=".
std::vector<std::string> HelpOptions(const std::string& help)
{
	std::vector<std::string> options;
	// The names end at the first gap of two spaces, where the description starts; the lazy match
	// keeps a later gap from being taken instead. Lines that do not start with spaces and a dash
	// are passed over.
	const std::regex optionLine("^ +(-[^ ].*?)(  .*)?$");
	// Stops after an '=', so the FILE of "--output=FILE" is left out, and the '=' remains to mark
	// an option that takes a value.
	const std::regex option("(-[-A-Za-z0-9]+=?)");
	for (const std::string& line : Lines(help)) {
		std::smatch match;
		if (!std::regex_match(line, match, optionLine))
			continue;
		std::string names = match[1];
		for (std::sregex_iterator it(names.begin(), names.end(), option), end; it != end; ++it)
			options.push_back((*it)[1]);
	}
	return options;
}

// A manual page's section as the reader sees its words: without the font
// changes and with the roff escapes for '-' and '\' undone.
std::string PageSection(const std::string& page, const std::string& section)
{
	std::string text;
	bool inside = false;
	for (const std::string& line : Lines(page)) {
		// Any section heading switches the copying on or off, so the text ends at the next .SH
		// line; the heading itself is not copied.
		if (line.rfind(".SH", 0) == 0)
			inside = line == ".SH " + section;
		else if (inside)
			text += line + "\n";
	}
	// `\fB\-\-size\fR` becomes "--size" through the first two replacements. `\e` must come last:
	// the backslash it gives could otherwise join the letters after it into a new escape, as
	// `\efB` would turn into `\fB` and vanish.
	text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
	text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
	text = std::regex_replace(text, std::regex(R"(\\&)"), "");
	return std::regex_replace(text, std::regex(R"(\\e)"), "\\");
}

// The options that a manual page's OPTIONS section (as PageSection gives
// it) describes: those named on the line after each .TP.
std::vector<std::string> PageOptions(const std::string& section)
{
	std::vector<std::string> options;
	const std::regex option("(-[-A-Za-z0-9]+=?)");
	std::vector<std::string> lines = Lines(section);
	// In the man macros the line after .TP is the tag of a paragraph, so options that are merely
	// mentioned in the prose are not collected. Writing i + 1 on the left keeps an empty section
	// from wrapping size() - 1 round to a huge number.
	for (size_t i = 0; i + 1 < lines.size(); i++) {
		if (lines[i] != ".TP")
			continue;
		const std::string& names = lines[i + 1];
		for (std::sregex_iterator it(names.begin(), names.end(), option), end; it != end; ++it)
			options.push_back((*it)[1]);
	}
	return options;
}

// True when `text` names the option as a whole word, with or without a value after it.
bool MentionsOption(const std::string& text, std::string option)
{
	// The page may write the value apart or in another font, so "--output=" is looked for as
	// "--output".
	if (!option.empty() && option.back() == '=')
		option.pop_back();
	// No letter, digit or hyphen may touch the name, so "-s" is not found in "--size", nor
	// "--exclude" in "--exclude-from". The option goes into the pattern unescaped, which works
	// because the two collecting functions yield only letters, digits and hyphens before the '='.
	const std::regex word("[^-A-Za-z0-9]" + option + "[^-A-Za-z0-9]");
	// The newlines give an option at the very start or end of the text the neighbour that the
	// pattern demands.
	return std::regex_search("\n" + text + "\n", word);
}

// The text of an installed, compressed manual page.
std::string ManualPage(const std::string& name)
{
	fs::path path = kStage / FOLDTALLY_MANDIR / "man1" / (name + ".1.gz");
	// With -c the text goes to standard output and the staged file stays compressed. A failure is
	// recorded, but the caller still goes on with whatever came out.
	fixture::ProcessResult result = fixture::RunProcess({"gzip", "-d", "-c", path.string()});
	EXPECT_EQ(result.exitCode, 0) << path << ": " << result.err;
	return result.out;
}

} // namespace

TEST(InstallLayout, PutsTheProgramsAndTheDesktopFilesUnderThePrefix)
{
	const std::string exec = Quoted(kLauncher, '"') + " %F";
	const std::string shellWord = Quoted(kLauncher, '\'');
	const fs::path bin = kStage / FOLDTALLY_BINDIR;
	const InstalledFile files[] = {
		{bin / "foldtally", true, {}},
		{bin / "foldtally-list", true, {}},
		{fs::path(FOLDTALLY_STAGED_LIBDIR) / "foldtally-rescomp", true, {}},
		{kShare / "applications/foldtally.desktop", false,
			{"Exec=" + exec, "TryExec=" + kLauncher, "Icon=foldtally", "StartupWMClass=Foldtally"}},
		{kShare / "icons/hicolor/32x32/apps/foldtally.png", false, {}},
		{kShare / "icons/hicolor/scalable/apps/foldtally.svg", false, {}},
		{kShare / "nautilus/scripts/Foldtally", true,
			{"foldtally=" + shellWord, "exec \"$foldtally\" -- \"$@\""}},
		{kShare / "nemo/actions/foldtally.nemo_action", false,
			{"Exec=" + shellWord + " %F", "Dependencies=" + kLauncher + ";", "Extensions=dir;"}},
		// Dolphin refuses to run a service menu that is not executable.
		{kShare / "kio/servicemenus/foldtally.desktop", true,
			{"Exec=" + exec, "MimeType=inode/directory;"}},
		{kShare / "foldtally/foldtally-uca.xml", false,
			{"\t<command>" + shellWord + " %f</command>", "\t<range>1-1</range>"}},
		{kShare / "bash-completion/completions/foldtally-list", false, {}},
		{bin / "foldtally-diff", true, {}},
		{kShare / "nautilus/scripts/Compare-listings", true,
			{"compare=" + Quoted(kDiff, '\''), "exec \"$compare\" --desktop -- \"$@\""}},
		{kShare / "nemo/actions/foldtally-compare.nemo_action", false,
			{"Exec=" + Quoted(kDiff, '\'') + " --desktop %F", "Selection=2", "Extensions=any;",
				"Dependencies=" + kDiff + ";"}},
		{kShare / "kio/servicemenus/foldtally-compare.desktop", true,
			{"Exec=" + Quoted(kDiff, '"') + " --desktop %F", "X-KDE-MinNumberOfUrls=2",
				"X-KDE-MaxNumberOfUrls=2"}},
		{kShare / "foldtally/foldtally-compare-uca.xml", false,
			{"\t<command>" + Quoted(kDiff, '\'') + " --desktop %F</command>",
				"\t<range>2-2</range>"}},
		{kShare / "nautilus/scripts/Web-page", true,
			{"foldtally=" + shellWord, "exec \"$foldtally\" --page -- \"$@\""}},
		{kShare / "nemo/actions/foldtally-page.nemo_action", false,
			{"Exec=" + shellWord + " --page %F", "Name=Make a web page with Foldtally"}},
		{kShare / "kio/servicemenus/foldtally-page.desktop", true,
			{"Exec=" + Quoted(kLauncher, '"') + " --page %F",
				"Name=Make a web page with Foldtally"}},
		{kShare / "foldtally/foldtally-page-uca.xml", false,
			{"\t<command>" + shellWord + " --page %f</command>",
				"\t<name>Make a web page with Foldtally</name>"}},
		{kShare / "bash-completion/completions/foldtally-diff", false, {}},
		{kStage / FOLDTALLY_MANDIR / "man1/foldtally-diff.1.gz", false, {}},
		{kStage / FOLDTALLY_MANDIR / "man1/foldtally.1.gz", false, {}},
		{kStage / FOLDTALLY_MANDIR / "man1/foldtally-list.1.gz", false, {}},
	};
	for (const InstalledFile& file : files) {
		struct stat status;
		ASSERT_EQ(stat(file.path.c_str(), &status), 0) << file.path << " is not installed";
		EXPECT_EQ((status.st_mode & 0111) == 0111, file.executable) << file.path;
		std::string text = fixture::ReadFile(file.path);
		for (const std::string& line : file.lines)
			EXPECT_TRUE(HasLine(text, line)) << file.path << " lacks: " << line;
	}
}

namespace {

// What a selection holds: folders and files, in any number.
struct Selection {
	const char* what;
	int folders;
	int files;
};

// The value of `key` in a key file (a desktop entry, a Nemo action): the
// first line "key=value", or "" without one.
std::string KeyValue(const std::string& text, const std::string& key)
{
	for (const std::string& line : Lines(text)) {
		if (line.rfind(key + "=", 0) == 0)
			return line.substr(key.size() + 1);
	}
	return "";
}

std::vector<std::string> ListValue(const std::string& value)
{
	std::vector<std::string> items;
	std::stringstream stream(value);
	for (std::string item; std::getline(stream, item, ';');) {
		if (!item.empty())
			items.push_back(item);
	}
	return items;
}

// Nemo's rules for an action: Selection= is s (one), m (several), any,
// notnone, none or an exact number; each selected entry must match one of
// Extensions= (dir: a folder, any: everything, nodirs: a file, else a
// file's extension).
bool NemoShows(const std::string& action, const Selection& selection)
{
	int count = selection.folders + selection.files;
	std::string rule = KeyValue(action, "Selection");
	std::transform(rule.begin(), rule.end(), rule.begin(), ::tolower);
	bool countFits = rule == "s" ? count == 1
		: rule == "m"            ? count > 1
		: rule == "any"          ? true
		: rule == "notnone"      ? count > 0
		: rule == "none"         ? count == 0
		: !rule.empty() && std::all_of(rule.begin(), rule.end(), ::isdigit)
		? count == std::stoi(rule)
		: false;
	std::vector<std::string> extensions = ListValue(KeyValue(action, "Extensions"));
	auto has = [&](const char* word) {
		return std::find(extensions.begin(), extensions.end(), word) != extensions.end();
	};
	bool foldersFit = selection.folders == 0 || has("dir") || has("any");
	// The files of the table have names with no extension of their own.
	bool filesFit = selection.files == 0 || has("any") || has("nodirs");
	return countFits && foldersFit && filesFit;
}

// Dolphin's rules for a service menu: every entry's type among MimeType=
// (inode/directory: a folder; all/all: anything; all/allfiles: a file),
// and the number of entries within X-KDE-MinNumberOfUrls and
// X-KDE-MaxNumberOfUrls, where given.
bool DolphinShows(const std::string& menu, const Selection& selection)
{
	int count = selection.folders + selection.files;
	std::vector<std::string> types = ListValue(KeyValue(menu, "MimeType"));
	auto has = [&](const char* type) {
		return std::find(types.begin(), types.end(), type) != types.end();
	};
	bool foldersFit = selection.folders == 0 || has("inode/directory") || has("all/all");
	bool filesFit = selection.files == 0 || has("all/all") || has("all/allfiles");
	std::string least = KeyValue(menu, "X-KDE-MinNumberOfUrls");
	std::string most = KeyValue(menu, "X-KDE-MaxNumberOfUrls");
	return foldersFit && filesFit && count > 0 && (least.empty() || count >= std::stoi(least))
		&& (most.empty() || count <= std::stoi(most));
}

// The text of the one element `name` of an XML text: "" when it is empty
// or missing; "<present/>" tells an empty element that is there.
std::string ElementText(const std::string& xml, const std::string& name)
{
	if (xml.find("<" + name + "/>") != std::string::npos)
		return "<present/>";
	size_t start = xml.find("<" + name + ">");
	if (start == std::string::npos)
		return "";
	start += name.size() + 2;
	return xml.substr(start, xml.find("</" + name + ">", start) - start);
}

// Thunar's rules for a custom action: <range>MIN-MAX</range> (empty or *:
// no limit), a command without an upper-case parameter (%F, %D, %N) takes
// exactly one entry, and each entry must be of a kind the action lists
// (<directories/>, <text-files/>, <other-files/>, ...) and match one of
// its patterns (all of them are *).
bool ThunarShows(const std::string& file, const Selection& selection)
{
	std::string action = file.substr(file.find("<action>"));
	int count = selection.folders + selection.files;
	std::string command = ElementText(action, "command");
	bool takesMany = std::regex_search(command, std::regex("%[FDN]"));
	bool countFits = count > 0 && (takesMany || count == 1);
	std::string range = ElementText(action, "range");
	if (!range.empty() && range != "*") {
		size_t dash = range.find('-');
		int least = std::stoi(range.substr(0, dash));
		std::string upper = dash == std::string::npos ? range : range.substr(dash + 1);
		countFits = countFits && count >= least && (upper == "*" || count <= std::stoi(upper));
	}
	bool foldersFit = selection.folders == 0 || !ElementText(action, "directories").empty();
	// A listing is a text file, or another file when the system does not
	// know its type.
	bool filesFit = selection.files == 0
		|| (!ElementText(action, "text-files").empty()
			&& !ElementText(action, "other-files").empty());
	return countFits && foldersFit && filesFit && ElementText(action, "patterns") == "*";
}

} // namespace

// Each file manager shows an entry only for a selection it can take, by
// its own rules: the listing and the web page for one folder, the
// comparison for two entries, folders or listings. (Nautilus shows its scripts for every
// selection; there the programs refuse the others with an alert.)
TEST(InstallLayout, MenuEntriesShowOnlyForSelectionsTheyTake)
{
	const Selection selections[] = {
		{"one folder", 1, 0},
		{"two folders", 2, 0},
		{"one file", 0, 1},
		{"two files", 0, 2},
		{"a folder and a file", 1, 1},
		{"three folders", 3, 0},
	};
	auto listingTakes = [](const Selection& s) { return s.folders == 1 && s.files == 0; };
	auto comparisonTakes = [](const Selection& s) { return s.folders + s.files == 2; };
	struct Entry {
		const char* name;
		fs::path path;
		bool (*shows)(const std::string&, const Selection&);
		bool (*takes)(const Selection&);
	};
	const Entry entries[] = {
		{"Nemo's listing", kShare / "nemo/actions/foldtally.nemo_action", NemoShows, listingTakes},
		{"Nemo's comparison", kShare / "nemo/actions/foldtally-compare.nemo_action", NemoShows,
			comparisonTakes},
		{"Dolphin's listing", kShare / "kio/servicemenus/foldtally.desktop", DolphinShows,
			listingTakes},
		{"Dolphin's comparison", kShare / "kio/servicemenus/foldtally-compare.desktop",
			DolphinShows, comparisonTakes},
		{"Thunar's listing", kShare / "foldtally/foldtally-uca.xml", ThunarShows, listingTakes},
		{"Thunar's comparison", kShare / "foldtally/foldtally-compare-uca.xml", ThunarShows,
			comparisonTakes},
		{"Nemo's web page", kShare / "nemo/actions/foldtally-page.nemo_action", NemoShows,
			listingTakes},
		{"Dolphin's web page", kShare / "kio/servicemenus/foldtally-page.desktop", DolphinShows,
			listingTakes},
		{"Thunar's web page", kShare / "foldtally/foldtally-page-uca.xml", ThunarShows,
			listingTakes},
	};
	// What a person copies from a Thunar action is found by searching for
	// its first "<action>": the element, not a word of the comment above.
	for (const char* name :
		{"foldtally-uca.xml", "foldtally-page-uca.xml", "foldtally-compare-uca.xml"}) {
		std::string text = ReadFileIfThere(kShare / "foldtally" / name);
		EXPECT_EQ(text.find("<action>"), text.find("\n<action>\n") + 1) << name;
	}
	for (const Entry& entry : entries) {
		std::string text = ReadFileIfThere(entry.path);
		ASSERT_FALSE(text.empty()) << entry.path;
		for (const Selection& selection : selections) {
			EXPECT_EQ(entry.shows(text, selection), entry.takes(selection))
				<< entry.name << ", " << selection.what;
		}
	}
}

// Looks at the first eight bytes of each size's PNG file; neither the picture nor its dimensions
// are decoded.
TEST(InstallLayout, IconsArePictures)
{
	const unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
	fs::path icons = kShare / "icons/hicolor";
	for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128"}) {
		std::string bytes = ReadFileIfThere(icons / size / "apps/foldtally.png");
		// A missing file reads as empty and ends the test here, with the size named.
		ASSERT_GE(bytes.size(), sizeof(kPngSignature)) << size;
		// The array has no terminating NUL, so the string is built from its two ends.
		EXPECT_EQ(bytes.compare(0, sizeof(kPngSignature),
					  std::string(kPngSignature, kPngSignature + sizeof(kPngSignature))),
			0)
			<< size;
	}
}

// Runs the freedesktop.org validator over the installed application entries.
TEST(DesktopEntry, PassesDesktopFileValidate)
{
	if (fixture::FindProgram("desktop-file-validate").empty())
		GTEST_SKIP() << "desktop-file-validate is not installed (package desktop-file-utils)";
	// Counted because a loop over a folder without entries would pass without having checked
	// anything.
	int checked = 0;
	for (const fs::directory_entry& entry : fs::directory_iterator(kShare / "applications")) {
		if (entry.path().extension() != ".desktop")
			continue;
		fixture::ProcessResult result =
			fixture::RunProcess({"desktop-file-validate", entry.path().string()});
		EXPECT_EQ(result.exitCode, 0) << entry.path();
		// Stricter than the exit status: a warning that still exits with 0 fails the test as well.
		EXPECT_EQ(result.out + result.err, "") << entry.path();
		checked++;
	}
	EXPECT_EQ(checked, 1);
}

// Whatever comes first among the data folders, Foldtally's entries never
// answer for folders: with only its entries known, once the desktop
// database is made, no program opens a folder.
TEST(DesktopEntry, NeverBecomesTheProgramThatOpensFolders)
{
	// One tool builds the cache of MIME types and the other answers from it, so both are needed.
	for (const char* tool : {"update-desktop-database", "xdg-mime"}) {
		if (fixture::FindProgram(tool).empty())
			GTEST_SKIP() << tool << " is not installed";
	}
	fixture::TempDir folder;
	fs::path data = folder / "data";
	// Made first, since fs::copy() does not create the parents of its target.
	fs::create_directories(data);
	// A copy, because update-desktop-database writes mimeinfo.cache beside the entries and the
	// stage should not gain a file.
	fs::copy(kShare / "applications", data / "applications", fs::copy_options::recursive);
	fixture::ProcessResult update =
		fixture::RunProcess({"update-desktop-database", (data / "applications").string()});
	ASSERT_EQ(update.exitCode, 0) << update.err;
	// No cache at all reads as empty text and passes: then no type is claimed either.
	EXPECT_EQ(ReadFileIfThere(data / "applications/mimeinfo.cache").find("foldtally"),
		std::string::npos);

	// Points each data and configuration folder into the temporary one, so that neither the user's
	// settings nor the system's entries can answer in place of the copied ones.
	fixture::Environment environment;
	environment.Set("HOME", folder.Path());
	environment.Set("XDG_DATA_HOME", folder / "home-data");
	environment.Set("XDG_DATA_DIRS", data.string());
	environment.Set("XDG_CONFIG_HOME", folder / "config");
	environment.Set("XDG_CONFIG_DIRS", folder / "config");
	// xdg-mime picks its way of asking by the running desktop; without these variables the result
	// does not depend on the session that runs the tests.
	for (const char* variable : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
			 "GNOME_DESKTOP_SESSION_ID", "DISPLAY", "WAYLAND_DISPLAY"})
		environment.Unset(variable);
	fixture::ProcessResult query =
		fixture::RunProcessWith(environment, {"xdg-mime", "query", "default", "inode/directory"});
	EXPECT_EQ(query.out.find("foldtally"), std::string::npos) << query.out;
}

// Checks each page's title line, version and sections in the source text, then lets groff render
// it when groff is there.
TEST(ManualPages, AreCompressedAndRenderWithoutWarnings)
{
	bool haveGroff = !fixture::FindProgram("groff").empty();
	for (const char* name : {"foldtally", "foldtally-list", "foldtally-diff"}) {
		SCOPED_TRACE(name);
		std::string page = ManualPage(name);
		// The .TH line carries the name in capitals, as in ".TH FOLDTALLY-LIST 1 "; toupper()
		// leaves the hyphen alone.
		std::string upper = name;
		std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
		EXPECT_NE(page.find(".TH " + upper + " 1 "), std::string::npos);
		EXPECT_NE(page.find("Foldtally " FOLDTALLY_VERSION), std::string::npos);
		for (const char* section :
			{"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES", "EXAMPLES"})
			EXPECT_TRUE(HasLine(page, std::string(".SH ") + section)) << section;
		// Finds a name in capitals between two @ signs that the build did not replace with its
		// value.
		EXPECT_FALSE(std::regex_search(page, std::regex("@[A-Z_]+@"))) << "a placeholder is left";
		if (!haveGroff)
			continue;
		fixture::TempDir folder;
		fs::path source = folder / (std::string(name) + ".1");
		fixture::WriteFile(source, page);
		// -ww turns on all warnings and -z drops the rendered page, so a page without complaints
		// leaves standard error empty.
		fixture::ProcessResult render =
			fixture::RunProcess({"groff", "-man", "-Tutf8", "-ww", "-z", source.string()});
		EXPECT_EQ(render.exitCode, 0);
		EXPECT_EQ(render.err, "");
	}
	// Skips only after the loop, so that the checks which need no groff have run for all three
	// pages.
	if (!haveGroff)
		GTEST_SKIP() << "groff is not installed (package groff-base): the pages were not rendered";
}

// Every option that a program's --help lists is described in the OPTIONS
// of its manual page, and the page describes no option that the help
// leaves out.
TEST(ManualPages, DescribeTheOptionsOfTheHelp)
{
	for (const char* name : {"foldtally", "foldtally-list", "foldtally-diff"}) {
		SCOPED_TRACE(name);
		fixture::ProcessResult help =
			fixture::RunProcess({(kStage / FOLDTALLY_BINDIR / name).string(), "--help"});
		ASSERT_EQ(help.exitCode, 0) << help.err;
		std::vector<std::string> options = HelpOptions(help.out);
		// Guards the loop below: if the help's layout changed and HelpOptions() found nothing,
		// there would be nothing to compare and the test would pass.
		EXPECT_GE(options.size(), 2u) << help.out;
		std::string described = PageSection(ManualPage(name), "OPTIONS");
		for (const std::string& option : options)
			EXPECT_TRUE(MentionsOption(described, option)) << option;
		std::vector<std::string> onThePage = PageOptions(described);
		EXPECT_GE(onThePage.size(), options.size()) << described;
		// The reverse direction searches the whole help text, so an option counts as known even
		// when it is named outside the option lines.
		for (const std::string& option : onThePage)
			EXPECT_TRUE(MentionsOption(help.out, option)) << option << " is not in the help";
	}
}

// What bash-completion offers, with `completion` loaded, for the last of
// the words (the program's first) on a command line typed in `folder`.
std::set<std::string> OfferedCompletions(const fs::path& completion, const std::string& folder,
	const std::vector<std::string>& words)
{
	// Does by hand what bash does on Tab. After the shift, "$@" is the command line and its last
	// word the one to complete: three words give COMP_CWORD 2. `complete -p` prints the
	// registration, from which the two expansions cut the function's name, and the function
	// receives the command, the current word and the word before it. Status 3 means that a script
	// or the folder could not be used, 4 that nothing is registered under the completion file's
	// name.
	const std::string script = "source " + std::string(kBashCompletion)
		+ " || exit 3\n"
		  "source \"$1\" || exit 3\n"
		  "name=${1##*/}\n"
		  "cd \"$2\" || exit 3\n"
		  "shift 2\n"
		  "spec=$(complete -p \"$name\") || exit 4\n"
		  "function=${spec#*-F }\n"
		  "function=${function%% *}\n"
		  "COMP_WORDS=(\"$@\")\n"
		  "COMP_CWORD=$(($# - 1))\n"
		  "COMP_LINE=\"$*\"\n"
		  "COMP_POINT=${#COMP_LINE}\n"
		  "COMPREPLY=()\n"
		  "\"$function\" \"$1\" \"${COMP_WORDS[COMP_CWORD]}\" "
		  "\"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
		  "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
	// The second "bash" becomes $0, which makes the completion file $1 and the folder $2. Passing
	// the words as arguments, not inside the script, spares them any quoting.
	std::vector<std::string> arguments = {"bash", "-c", script, "bash", completion.string(),
		folder};
	arguments.insert(arguments.end(), words.begin(), words.end());
	fixture::ProcessResult result = fixture::RunProcess(arguments);
	EXPECT_EQ(result.exitCode, 0) << result.err;
	std::set<std::string> offered;
	// An empty COMPREPLY still prints one blank line, which must not count as an offer. The set
	// also makes order and duplicates irrelevant.
	for (const std::string& word : Lines(result.out)) {
		if (!word.empty())
			offered.insert(word);
	}
	return offered;
}

// The completion as bash-completion loads it, asked for the last of a
// command line's words.
TEST(BashCompletion, CompletesOptionsTheOutputFileAndTheDirectory)
{
	if (!fs::exists(kBashCompletion))
		GTEST_SKIP() << "bash-completion is not installed";
	const std::string program = (kStage / FOLDTALLY_BINDIR / "foldtally-list").string();
	fixture::ProcessResult help = fixture::RunProcess({program, "--help"});
	ASSERT_EQ(help.exitCode, 0);
	std::vector<std::string> options = HelpOptions(help.out);
	std::set<std::string> everyOption(options.begin(), options.end());
	std::set<std::string> startingWithS;
	for (const std::string& option : options) {
		if (option.rfind("--s", 0) == 0)
			startingWithS.insert(option);
	}
	ASSERT_TRUE(startingWithS.count("--size") == 1 && startingWithS.count("--symlinks") == 1);

	fixture::TempDir folder;
	fs::create_directory(folder / "sub");
	fs::create_directory(folder / "two words");
	fixture::WriteFile(folder / "file.txt", "x");
	const std::set<std::string> everything = {"file.txt", "sub", "two words"};
	const std::set<std::string> folders = {"sub", "two words"};

	struct Case {
		std::vector<std::string> words; // after the program's
		std::set<std::string> expected;
	} cases[] = {
		{{"-"}, everyOption},
		{{"--s"}, startingWithS},
		{{"--no-s"}, {"--no-subdirs"}},
		{{"-o", ""}, everything},
		{{"--output="}, everything},
		{{"--size", "-o", "f"}, {"file.txt"}},
		{{"-j", ""}, {}},
		{{"--jobs="}, {}},
		{{"--format="}, {"text", "jsonl", "ncdu", "html", "csv"}},
		{{"--format", "j"}, {"jsonl"}},
		{{"--sort="}, {"none", "name", "version", "size", "mtime", "ctime"}},
		{{"--sort", "n"}, {"none", "name"}},
		{{"--sort=m"}, {"mtime"}},
		{{"--exclude-from="}, everything},
		{{"--exclude-from", "f"}, {"file.txt"}},
		{{"--exclude", ""}, {}},
		{{"--exclude="}, {}},
		{{"-L", ""}, {}},
		{{"--max-depth="}, {}},
		{{"--du", "--sort=size", "-L", "2", ""}, folders},
		{{"--ex"}, {"--exclude=", "--exclude-from=", "--exclude-caches"}},
		{{""}, folders},
		{{"--size", "--symlinks", "s"}, {"sub"}},
		{{"-o", "out.txt", "t"}, {"two words"}},
	};
	for (const Case& c : cases) {
		std::vector<std::string> words = {program};
		std::string line;
		for (const std::string& word : c.words) {
			words.push_back(word);
			line += " '" + word + "'";
		}
		SCOPED_TRACE("foldtally-list" + line);
		EXPECT_EQ(OfferedCompletions(kShare / "bash-completion/completions/foldtally-list",
					  folder.Path(), words),
			c.expected);
	}
}

TEST(BashCompletion, CompletesTheComparisonsOptionsAndOperands)
{
	if (!fs::exists(kBashCompletion))
		GTEST_SKIP() << "bash-completion is not installed";
	const std::string program = (kStage / FOLDTALLY_BINDIR / "foldtally-diff").string();
	const fs::path completion = kShare / "bash-completion/completions/foldtally-diff";
	fixture::TempDir folder;
	fs::create_directory(folder / "sub");
	fixture::WriteFile(folder / "old.jsonl", "x");
	const std::set<std::string> both = {"old.jsonl", "sub"};
	struct Case {
		std::vector<std::string> words; // after the program's
		std::set<std::string> expected;
	} cases[] = {
		{{"--na"}, {"--name-status"}},
		{{"--col"}, {"--color="}},
		{{"--color="}, {"auto", "always", "never"}},
		{{"--format", ""}, {"text", "jsonl", "html"}},
		{{"-L", ""}, {}},
		{{""}, both},
		{{"old.jsonl", ""}, both},
		{{"-o", "o"}, {"old.jsonl"}},
	};
	for (const Case& c : cases) {
		std::vector<std::string> words = {program};
		words.insert(words.end(), c.words.begin(), c.words.end());
		EXPECT_EQ(OfferedCompletions(completion, folder.Path(), words), c.expected)
			<< c.words.back();
	}
}
