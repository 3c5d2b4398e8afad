#include "DesktopComparison.h"

#include <Alert.h>
#include <Entry.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "ComparisonRun.h"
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
// which is all there is without a display.
int Refuse(const std::string& text)
{
	fprintf(stderr, "foldtally-diff: %s\n", text.c_str());
	// The alert deletes itself once dismissed; its button index is not used.
	(new BAlert("Compare listings", text.c_str(), "Oups...", nullptr, nullptr, B_WIDTH_FIXED,
		 B_WARNING_ALERT))
		->Go();
	return kExitTrouble;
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
		return Refuse("Cannot compare: " + problem);
	Comparison comparison(sides.before, sides.after, line.settings);
	comparison.Run();

	std::string path = ProposedComparisonPath(BEntry(line.before.c_str(), true),
		BEntry(line.after.c_str(), true), time(nullptr));
	FILE* file = fopen(path.c_str(), "w");
	if (file == nullptr) {
		return Refuse("Cannot write " + QuotedForMessage(path) + ": "
			+ status_text(BPrivate::LastErrorStatus()));
	}
	DiffCommandLine written = line;
	written.form = DiffCommandLine::Form::kTree;
	bool complete = WriteComparison(written, comparison, file, false)
		&& WriteRemarks(comparison, file) && fflush(file) == 0;
	status_t status = complete ? B_OK : BPrivate::LastErrorStatus();
	if (fclose(file) != 0 && complete) {
		complete = false;
		status = BPrivate::LastErrorStatus();
	}
	if (!complete) {
		remove(path.c_str());
		return Refuse("Cannot write " + QuotedForMessage(path) + ": " + status_text(status));
	}
	ShowInTextEditor(path.c_str());
	if (!comparison.UnreadFolders().empty() || !comparison.Uncompared().empty())
		return kExitTrouble;
	return comparison.Changes().empty() ? kExitSame : kExitDifferent;
}
