#include "ListingRunner.h"

#include <Looper.h>
#include <Message.h>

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

	void ProgressChanged(const ListingProgress& progress) override
	{
		BMessage message(kListingProgressMessage);
		message.AddInt64("entries", progress.entries);
		fTarget->PostMessage(&message);
	}

private:
	BLooper* fTarget;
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
	status_t status =
		WriteListing(self->fEntry, self->fOutputPath.c_str(), self->fOptions, self->fMonitor.get());
	if (status == B_OK && self->fOptions.show)
		ShowInTextEditor(self->fOutputPath.c_str());
	// The last thing this thread does with the runner: the window may
	// delete it as soon as the message is in.
	BMessage done(kListingDoneMessage);
	done.AddInt32("status", status);
	self->fTarget->PostMessage(&done);
	return status;
}
