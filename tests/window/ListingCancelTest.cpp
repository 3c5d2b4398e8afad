// The window's cancel (its close box or Escape, both a quit request while
// a listing runs) reaches a listing that waits on its output file: the
// open of a FIFO nobody reads, a write to a FIFO whose reader never reads.
// The window's thread then ends, and nothing is left behind.

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <AppDefs.h>
#include <CheckBox.h>
#include <Entry.h>
#include <OS.h>
#include <TextControl.h>

#include "BlockedCall.h"
#include "FixtureTree.h"
#include "FoldtallyWindow.h"
#include "InterfaceTestHooks.h"

namespace {

constexpr BRect kScreen(0, 0, 799, 599);
constexpr auto kLimit = std::chrono::seconds(60);

class ListingCancel : public ::testing::Test {
protected:
	void SetUp() override
	{
		BPrivate::SetMainScreenFrameForTesting(&kScreen);
		BPrivate::SetOffscreenWindowsForTesting(true);
		// More than a pipe holds, so that a writer nobody reads waits.
		std::string padding(120, 'n');
		for (int i = 0; i < 2000; i++)
			fixture::WriteFile(fTree / (std::to_string(i) + padding));
		fFifo = fOutputFolder / "fifo";
		ASSERT_EQ(mkfifo(fFifo.c_str(), 0644), 0);
	}

	void TearDown() override
	{
		BPrivate::SetOffscreenWindowsForTesting(false);
		BPrivate::SetMainScreenFrameForTesting(nullptr);
	}

	fixture::TempDir fTree {"cancel-tree"};
	fixture::TempDir fOutputFolder {"cancel-output"};
	std::string fFifo;
};

TEST_F(ListingCancel, QuitRequestStopsAListingThatWaitsOnItsOutput)
{
	struct Case {
		const char* what;
		long call;
	} cases[] = {{"a FIFO nobody opens", SYS_openat}, {"a FIFO nobody reads", SYS_write}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		int reader = -1;
		if (c.call == SYS_write) {
			reader = open(fFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
			ASSERT_GE(reader, 0);
		}
		FoldtallyWindow* window = new FoldtallyWindow();
		window->fEntry = BEntry(fTree.Path().c_str());
		window->Lock();
		window->fOutputPath->SetText(fFifo.c_str());
		window->fShowBox->SetValue(0);
		window->Unlock();
		window->Show();
		thread_id thread = window->Thread();
		ASSERT_GE(thread, 0);
		window->PostMessage('gobm');

		fixture::BlockedCall blocked = fixture::WaitForBlockedCall(getpid(), c.call, kLimit);
		// Escape and the close box both ask the window to quit.
		window->PostMessage(B_QUIT_REQUESTED);
		std::future<void> ended = std::async(std::launch::async, [thread] {
			status_t exitValue;
			wait_for_thread(thread, &exitValue);
		});
		bool endedInTime = ended.wait_for(kLimit) == std::future_status::ready;
		if (!endedInTime) {
			// Let the stuck listing go, so that the test can end: read what
			// it writes until it is done.
			if (reader < 0)
				reader = open(fFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
			char buffer[65536];
			while (ended.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
				while (read(reader, buffer, sizeof(buffer)) > 0) {
				}
			}
		}
		if (reader >= 0)
			close(reader);
		if (blocked == fixture::BlockedCall::kUnknown)
			GTEST_SKIP() << "/proc does not show where the listing waits";
		EXPECT_EQ(blocked, fixture::BlockedCall::kSeen);
		EXPECT_TRUE(endedInTime) << "the window's thread still waits for its listing";

		struct stat info {};
		ASSERT_EQ(lstat(fFifo.c_str(), &info), 0);
		EXPECT_TRUE(S_ISFIFO(info.st_mode));
		EXPECT_EQ(fixture::ReadDirOrder(fOutputFolder.Path()), std::vector<std::string> {"fifo"});
	}
}

} // namespace
