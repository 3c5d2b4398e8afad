#ifndef FOLDTALLY_TESTS_WINDOW_WINDOW_FIXTURE_H
#define FOLDTALLY_TESTS_WINDOW_WINDOW_FIXTURE_H

#include <string>
#include <vector>

#include <CheckBox.h>
#include <Message.h>

#include "FoldtallyWindow.h"

namespace windowtest {

// What a RecordingWindow saw of one message.
struct SeenMessage {
	uint32 what = 0;
	// The six check box values when it arrived, in the order subdirs,
	// symlinks, show, size, createtime, modifiedtime.
	std::vector<int32> values;
};

// The options window, noting every message that reaches MessageReceived
// before handing it on. `seen` outlives the window, which deletes itself.
class RecordingWindow : public FoldtallyWindow {
public:
	explicit RecordingWindow(std::vector<SeenMessage>* seen) : fSeen(seen) {}

	void MessageReceived(BMessage* message) override
	{
		fSeen->push_back({message->what,
		                  {fSubdirsBox->Value(), fSymlinksBox->Value(), fShowBox->Value(),
		                   fSizeBox->Value(), fCreateTimeBox->Value(), fModifiedTimeBox->Value()}});
		FoldtallyWindow::MessageReceived(message);
	}

private:
	std::vector<SeenMessage>* fSeen;
};

// A stand-in for the desktop's opener (xdg-open) in a folder of its own:
// put first on PATH, it notes its arguments in a file instead of opening.
class FakeOpener {
public:
	explicit FakeOpener(const std::string& folder);
	~FakeOpener();

	// The lines of arguments it was called with so far.
	std::vector<std::string> Calls() const;

private:
	std::string fFolder;
	std::string fLog;
	std::string fOldPath;
};

} // namespace windowtest

#endif
