#ifndef FOLDTALLY_TESTS_WINDOW_WINDOW_FIXTURE_H
#define FOLDTALLY_TESTS_WINDOW_WINDOW_FIXTURE_H

#include <atomic>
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
	// `count`, when given, counts the messages seen so far, so that another
	// thread can wait for them; `seen` itself is for reading once the
	// window's thread has ended.
	explicit RecordingWindow(std::vector<SeenMessage>* seen, std::atomic<size_t>* count = nullptr) :
		fSeen(seen),
		fCount(count)
	{
	}

	void MessageReceived(BMessage* message) override
	{
		fSeen->push_back({message->what,
			{fSubdirsBox->Value(), fSymlinksBox->Value(), fShowBox->Value(), fSizeBox->Value(),
				fCreateTimeBox->Value(), fModifiedTimeBox->Value()}});
		if (fCount != nullptr)
			fCount->fetch_add(1);
		FoldtallyWindow::MessageReceived(message);
	}

private:
	std::vector<SeenMessage>* fSeen;
	std::atomic<size_t>* fCount;
};

} // namespace windowtest

#endif
