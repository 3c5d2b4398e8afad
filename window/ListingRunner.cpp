#include "ListingRunner.h"

#include <Looper.h>
#include <Message.h>
#include <Path.h>

#include "ListingHistory.h"
#include "TextEditor.h"

// Passes the job's progress on to the window, in messages: the job's hooks
// run in the runner's thread, and only the window's thread may touch the
// window's views.
class ListingRunner::Monitor : public ListingMonitor {
public:
	explicit Monitor(BLooper* target) :
		fTarget(target)
	{
	}

	void Expect(int64 entries) { fExpected = entries; }

	void ProgressChanged(const ListingProgress& progress) override
	{
		BMessage message(kListingProgressMessage);
		message.AddInt64("entries", progress.entries);
		if (fExpected > 0)
			message.AddInt64("expected", fExpected);
		fTarget->PostMessage(&message);
	}

private:
	BLooper* fTarget;
	int64 fExpected = 0;
};

ListingRunner::ListingRunner(const BEntry& entry, const std::string& outputPath,
	const ListingOptions& options) :
	fEntry(entry),
	fOutputPath(outputPath),
	fOptions(options)
{
}

ListingRunner::~ListingRunner()
{
	Wait();
}

status_t ListingRunner::Start(BLooper* target)
{
	fTarget = target;
	fMonitor = std::make_unique<Monitor>(target);
	thread_id thread = spawn_thread(Run, "listing job", B_NORMAL_PRIORITY, this);
	if (thread < 0)
		return thread;
	fThread = thread;
	return resume_thread(thread);
}

void ListingRunner::Cancel()
{
	if (fMonitor == nullptr)
		return;
	fMonitor->Cancel();
	// The job may be waiting in its file's open or a write (a FIFO that
	// nobody reads) where no flag is looked at: break in.
	if (fThread >= 0)
		interrupt_thread(fThread);
}

bool ListingRunner::IsCanceled() const
{
	return fMonitor != nullptr && fMonitor->IsCanceled();
}

void ListingRunner::Wait()
{
	if (fThread < 0)
		return;
	status_t exitValue;
	wait_for_thread(fThread, &exitValue);
	fThread = -1;
}

status_t ListingRunner::Run(void* data)
{
	auto* self = static_cast<ListingRunner*>(data);
	// The folder's entries when it was last listed let the progress say how
	// far along it is; this listing's count is kept for the next.
	BPath root;
	self->fEntry.GetPath(&root);
	std::string rootPath = root.Path() != nullptr ? root.Path() : "";
	EarlierListing earlier;
	if (FindEarlierListing(rootPath, self->fOptions, &earlier))
		self->fMonitor->Expect(earlier.entries);
	bigtime_t start = system_time();
	status_t status = WriteListing(self->fEntry, self->fOutputPath.c_str(), self->fOptions,
		self->fMonitor.get(), &self->fFailedPath);
	if (status == B_OK)
		RememberListing(rootPath, self->fOptions,
			ListingJustMade(self->fMonitor->Counts(), system_time() - start));
	// A page opens in the web browser, any other form in the text editor.
	if (status == B_OK && self->fOptions.show) {
		if (self->fOptions.format == ListingFormat::kHtml)
			ShowInWebBrowser(self->fOutputPath.c_str());
		else
			ShowInTextEditor(self->fOutputPath.c_str());
	}
	// The last thing this thread does with the runner: the window may
	// delete it as soon as the message is in.
	BMessage done(kListingDoneMessage);
	done.AddInt32("status", status);
	self->fTarget->PostMessage(&done);
	return status;
}
