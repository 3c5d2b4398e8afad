#include "DesktopComparison.h"

#include <Alert.h>
#include <Entry.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

#include "ComparisonRun.h"
#include "FileTime.h"
#include "LocalTime.h"
#include "OutputPath.h"
#include "QuotedText.h"
#include "TextEditor.h"

namespace {

enum ExitStatus : int {
	kExitSame = 0,
	kExitDifferent = 1,
	kExitTrouble = 2,
};

// Tells the user in an alert, as the listing does, and on the error output,
// which is all there is without a display. A selection that cannot be
// compared is refused as the add-on refuses one (the information sign); a
// comparison that could not be made or written is a failure (the warning
// sign).
int Tell(const std::string& text, alert_type type)
{
	fprintf(stderr, "foldtally-diff: %s\n", text.c_str());
	// The alert deletes itself once dismissed; its button index is not used.
	(new BAlert("Compare listings", text.c_str(), "Oups...", nullptr, nullptr, B_WIDTH_FIXED, type))
		->Go();
	return kExitTrouble;
}

int Refuse(const std::string& text)
{
	return Tell(text, B_INFO_ALERT);
}

int Fail(const std::string& text)
{
	return Tell(text, B_WARNING_ALERT);
}

// How old a side is, to tell which one is OLD: a listing is as old as the
// moment it was made (a JSON Lines listing's header says when it began, a
// text listing is as old as its file), a folder as its own modification
// time. A listing is older than a folder, which is read now.
struct SideAge {
	bool isFolder = false;
	FileTime time;
	const char* how = ""; // "listed", "written", "modified"
};

SideAge AgeOf(const std::string& path, const Snapshot& snapshot)
{
	SideAge age;
	BEntry entry(path.c_str(), true);
	age.isFolder = entry.IsDirectory();
	if (!age.isFolder && snapshot.listedAt != kNoTime) {
		age.time = FileTimeOfNanoseconds(snapshot.listedAt);
		age.how = "listed";
		return age;
	}
	struct stat info {};
	if (entry.GetStat(&info) == B_OK)
		age.time = FileTimeOf(info.st_mtim);
	age.how = age.isFolder ? "modified" : "written";
	return age;
}

// Whether `second` is older than `first`; sides of the same age keep the
// order they came in.
bool IsOlder(const SideAge& second, const SideAge& first)
{
	if (second.isFolder != first.isFolder)
		return !second.isFolder;
	if (second.time.seconds != first.time.seconds)
		return second.time.seconds < first.time.seconds;
	return second.time.nanoseconds < first.time.nanoseconds;
}

// "OLD 'PATH' (listed DATE), NEW 'PATH' (the folder as it is now)": the
// first line of the comparison, which says which side was taken for the
// older.
std::string SidesLine(const std::string& oldPath, const SideAge& oldAge, const std::string& newPath,
	const SideAge& newAge, bool bothFolders)
{
	auto describe = [bothFolders](const std::string& path, const SideAge& age) {
		std::string text = QuotedForMessage(path) + " (";
		if (age.isFolder && !bothFolders) {
			text += "the folder as it is now";
		} else {
			text += age.how;
			text += ' ';
			LocalTime::AppendWithoutCache(text, static_cast<time_t>(age.time.seconds));
		}
		return text + ")";
	};
	return "OLD " + describe(oldPath, oldAge) + ", NEW " + describe(newPath, newAge) + "\n";
}

// What the comparison met, after the summary: the user of the desktop sees
// no error output.
bool WriteRemarks(const Comparison& comparison, FILE* file)
{
	for (const std::string& note : comparison.Notes()) {
		if (fprintf(file, "note: %s\n", note.c_str()) < 0)
			return false;
	}
	for (const std::string& folder : comparison.UnreadFolders()) {
		if (fprintf(file, "not compared: %s: what it holds could not be read\n", folder.c_str())
			< 0)
			return false;
	}
	for (const std::string& entry : comparison.Uncompared()) {
		if (fprintf(file, "not compared: %s: could not be looked at\n", entry.c_str()) < 0)
			return false;
	}
	return true;
}

} // namespace

int RunDesktopComparison(const DiffCommandLine& line)
{
	if (line.action == DiffCommandLine::Action::UsageError)
		return Refuse("Select two listings, or two folders, to compare.");
	Sides sides;
	std::string problem;
	if (!ReadSides(line, &sides, &problem))
		return Fail("Cannot compare: " + problem);

	// The file managers hand the selection over in name order, whatever the
	// order of the clicks: the older side is OLD.
	std::string oldPath = line.before;
	std::string newPath = line.after;
	SideAge oldAge = AgeOf(oldPath, sides.before->Facts());
	SideAge newAge = AgeOf(newPath, sides.after->Facts());
	SideEntries* before = sides.before.get();
	SideEntries* after = sides.after.get();
	if (IsOlder(newAge, oldAge)) {
		std::swap(oldPath, newPath);
		std::swap(oldAge, newAge);
		std::swap(before, after);
	}
	Comparison comparison(*before, *after, line.settings);
	comparison.Run();
	if (!CheckSides(sides, line, &problem))
		return Fail("Cannot compare: " + problem);

	// The name given, or one made of the sides' names and the time; its end
	// chooses the form, as the options window's output field does: ".html"
	// the web page, opened in the browser, anything else the text, opened in
	// the text editor.
	std::string path = !line.output.empty() ? line.output
											: ProposedComparisonPath(BEntry(oldPath.c_str(), true),
												BEntry(newPath.c_str(), true), time(nullptr));
	bool page = FormForOutputPath(path) == ListingFormat::kHtml;

	// The whole comparison is made in memory, then written at once: a file
	// that cannot be written in full is left as it was.
	char* bytes = nullptr;
	size_t length = 0;
	FILE* memory = open_memstream(&bytes, &length);
	if (memory == nullptr)
		return Fail("Cannot compare: " + std::string(status_text(B_NO_MEMORY)));
	DiffCommandLine written = line;
	bool made;
	if (page) {
		// The page's header names the sides in the order taken.
		written.form = DiffCommandLine::Form::kPage;
		made = WriteComparison(written, comparison, memory, false);
	} else {
		written.form = DiffCommandLine::Form::kTree;
		std::string sidesLine =
			SidesLine(oldPath, oldAge, newPath, newAge, oldAge.isFolder && newAge.isFolder);
		made = fputs(sidesLine.c_str(), memory) >= 0
			&& WriteComparison(written, comparison, memory, false)
			&& WriteRemarks(comparison, memory);
	}
	made = fclose(memory) == 0 && made;
	std::string text(bytes != nullptr ? bytes : "", length);
	free(bytes);
	if (!made)
		return Fail("Cannot compare: " + std::string(status_text(B_NO_MEMORY)));

	// Interrupted while it writes, it leaves no file and ends by the signal.
	status_t status = WriteFileWhole(path, [&](const ByteWriter& write) { write(text); });
	if (status != B_OK)
		return Fail("Cannot write " + QuotedForMessage(path) + ": " + status_text(status));
	if (page)
		ShowInWebBrowser(path.c_str());
	else
		ShowInTextEditor(path.c_str());
	if (!comparison.UnreadFolders().empty() || !comparison.Uncompared().empty())
		return kExitTrouble;
	return comparison.Changes().empty() ? kExitSame : kExitDifferent;
}
