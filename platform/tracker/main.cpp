// foldtally: runs the Foldtally add-on on folders given on the command line,
// the way the Tracker runs it on the folders selected in one of its windows
// when the user picks it from the add-ons menu.

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include <Alert.h>
#include <AppDefs.h>
#include <Entry.h>
#include <FindDirectory.h>
#include <Message.h>
#include <OS.h>
#include <Path.h>

#include "AddOnImage.h"
#include "DisplayCheck.h"
#include "PathUtilities.h"
#include "QuotedText.h"
#include "Terminal.h"

namespace {

constexpr const char* kProgramName = "foldtally";
constexpr const char* kAddOnLeaf = "Tracker/Foldtally";
constexpr const char* kEntryPointName = "process_refs";

enum ExitStatus : int {
	kExitSuccess = 0,
	kExitFailure = 1,
	kExitUsage = 2,
};

using ProcessRefsFunction = void (*)(entry_ref directory, BMessage* message, void* reserved);

// What the add-on's thread needs; lives on main's stack while it runs.
struct AddOnCall {
	ProcessRefsFunction processRefs = nullptr;
	entry_ref directory;
	BMessage* message = nullptr;
};

void PrintUsage(FILE* stream)
{
	std::fprintf(stream,
		"Usage: %s [--page] [--] FOLDER\n"
		"Writes a listing of FOLDER: opens the Foldtally window for it, as\n"
		"picking Foldtally from the file manager's menu does for the selected\n"
		"folder. Give exactly one folder, or a link to one; anything else is\n"
		"refused with a message.\n"
		"\n"
		"  --page     propose a web page, ~/listing.[FOLDER]@DATE.html\n"
		"  --         end of the options: FOLDER follows, even if it starts\n"
		"             with \"-\"\n"
		"  --help     show this help and exit\n"
		"  --version  show the version and exit\n",
		kProgramName);
}

// The entry a command-line path names, as a file manager would show it once
// it is a ref: its folder part resolved, while a link at its end stays a
// link for the add-on to follow. Fails only when a relative path has no
// base: the current folder was removed.
status_t SelectionPath(const char* argument, std::string* selection)
{
	std::string path;
	status_t status = BPrivate::MakeAbsolute(argument, &path);
	if (status != B_OK)
		return status;
	// The folder part, "." and ".." are resolved where the ref is made; a
	// trailing "/" asks, as in the shell, for the link at the end to be
	// followed too.
	*selection = path.back() == '/' ? BPrivate::Canonicalize(path) : path;
	return B_OK;
}

// A folder that cannot be looked up (nothing by that name, a folder above
// it that may not be searched) never reaches the add-on, which could only
// call it "not a directory": it is named on the error output and, where
// there is a display, in an alert.
status_t LookUp(const char* given, const std::string& path)
{
	struct stat info {};
	if (lstat(path.c_str(), &info) == 0)
		return B_OK;
	status_t status = B_FROM_POSIX_ERROR(errno);
	std::string text = "cannot look up " + QuotedForMessage(given) + ": " + status_text(status);
	std::fprintf(stderr, "%s: %s\n", kProgramName, text.c_str());
	std::string displayProblem;
	if (CheckDisplay(&displayProblem)) {
		text[0] = 'C';
		(new BAlert("Folder", text.c_str(), "Oups...", nullptr, nullptr, B_WIDTH_FIXED,
			 B_STOP_ALERT))
			->Go();
	}
	return status;
}

// One ref per path that can be looked up, whether or not it is a folder:
// refusing a selection is the add-on's part.
status_t BuildSelection(int count, char** paths, BMessage* message)
{
	for (int i = 0; i < count; i++) {
		std::string path;
		status_t status = SelectionPath(paths[i], &path);
		entry_ref ref;
		if (status == B_OK)
			status = get_ref_for_path(path.c_str(), &ref);
		if (status != B_OK) {
			if (paths[i][0] != '/' && status == B_ENTRY_NOT_FOUND) {
				std::fprintf(stderr, "%s: cannot resolve %s: the current folder no longer exists\n",
					kProgramName, QuotedForMessage(paths[i]).c_str());
			} else {
				std::fprintf(stderr, "%s: cannot resolve %s: %s\n", kProgramName,
					QuotedForMessage(paths[i]).c_str(), status_text(status));
			}
			return status;
		}
		if (status_t lookedUp = LookUp(paths[i], path); lookedUp != B_OK)
			return lookedUp;
		message->AddRef("refs", &ref);
	}
	return B_OK;
}

// What was written to standard output must have reached it.
int CloseOutput()
{
	status_t status = BPrivate::CloseStandardOutput();
	if (status == B_OK)
		return kExitSuccess;
	std::fprintf(stderr, "%s: write error: %s\n", kProgramName, status_text(status));
	return kExitFailure;
}

status_t FindAddOnPath(BPath* path)
{
	status_t status = find_directory(B_USER_ADDONS_DIRECTORY, path);
	if (status != B_OK)
		return status;
	return path->Append(kAddOnLeaf);
}

status_t RunAddOn(void* data)
{
	AddOnCall* call = static_cast<AddOnCall*>(data);
	call->processRefs(call->directory, call->message, nullptr);
	return B_OK;
}

// The Tracker calls the add-on in a thread of its own and waits for it.
int CallAddOn(ProcessRefsFunction processRefs, BMessage* selection)
{
	AddOnCall call;
	call.processRefs = processRefs;
	call.message = selection;
	// The folder the Tracker's window shows; here the current one, when it
	// still exists.
	get_ref_for_path(".", &call.directory);

	thread_id thread = spawn_thread(RunAddOn, "Foldtally", B_NORMAL_PRIORITY, &call);
	if (thread < 0 || resume_thread(thread) != B_OK) {
		std::fprintf(stderr, "%s: cannot start the add-on's thread: %s\n", kProgramName,
			status_text(thread < 0 ? thread : B_ERROR));
		return kExitFailure;
	}
	status_t exitValue;
	wait_for_thread(thread, &exitValue);
	return kExitSuccess;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc > 1 && strcmp(argv[1], "--help") == 0) {
		PrintUsage(stdout);
		return CloseOutput();
	}
	if (argc > 1 && strcmp(argv[1], "--version") == 0) {
		std::printf("%s %s\n", kProgramName, FOLDTALLY_VERSION);
		return CloseOutput();
	}
	int first = 1;
	// The file managers' "Make a web page with Foldtally": the window
	// proposes a page.
	bool page = argc > 1 && strcmp(argv[1], "--page") == 0;
	if (page)
		first = 2;
	if (argc > first && strcmp(argv[first], "--") == 0)
		first++;
	else if (argc > first && argv[first][0] == '-' && argv[first][1] != '\0') {
		std::fprintf(stderr, "%s: unknown option %s\n", kProgramName,
			QuotedForMessage(argv[first]).c_str());
		PrintUsage(stderr);
		return kExitUsage;
	}
	if (first >= argc) {
		std::fprintf(stderr, "%s: no folder given\n", kProgramName);
		PrintUsage(stderr);
		return kExitUsage;
	}

	BMessage selection(B_REFS_RECEIVED);
	if (BuildSelection(argc - first, argv + first, &selection) != B_OK)
		return kExitFailure;
	if (page)
		selection.AddString("output_extension", ".html");
	// The add-on opens windows and alerts; without a display it could only
	// fail deep inside the toolkit, so say why here.
	std::string displayProblem;
	if (!CheckDisplay(&displayProblem)) {
		std::fprintf(stderr, "%s: %s\n", kProgramName, displayProblem.c_str());
		return kExitFailure;
	}

	BPath addOnPath;
	if (FindAddOnPath(&addOnPath) != B_OK) {
		std::fprintf(stderr, "%s: cannot find the add-ons folder\n", kProgramName);
		return kExitFailure;
	}
	AddOnImage addOn;
	if (addOn.Load(addOnPath.Path()) != B_OK) {
		std::fprintf(stderr, "%s: cannot load the add-on %s: %s\n", kProgramName,
			QuotedForMessage(addOnPath.Path()).c_str(), addOn.ErrorText().c_str());
		return kExitFailure;
	}
	auto processRefs = reinterpret_cast<ProcessRefsFunction>(addOn.FindSymbol(kEntryPointName));
	if (processRefs == nullptr) {
		std::fprintf(stderr, "%s: %s is not a Tracker add-on: %s\n", kProgramName,
			QuotedForMessage(addOnPath.Path()).c_str(), addOn.ErrorText().c_str());
		return kExitFailure;
	}
	return CallAddOn(processRefs, &selection);
}
