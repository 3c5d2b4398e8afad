#ifndef FOLDTALLY_LISTING_RUNNER_H
#define FOLDTALLY_LISTING_RUNNER_H

#include <memory>
#include <string>

#include <Entry.h>
#include <OS.h>

#include "ListingJob.h"

class BLooper;

// The messages that a running listing posts to its window.
enum : uint32 {
	// About ten times a second: "entries" (int64), the entries looked at,
	// and "expected" (int64), those the folder held when last listed, if
	// it was.
	kListingProgressMessage = 'lsPr',
	// Once, last: "status" (int32), what WriteListing returned.
	kListingDoneMessage = 'lsDn',
};

// One listing written on a thread of its own, so that the window that
// started it stays free to show its progress and to cancel it. The runner
// must outlive its thread: Wait() for it once the done message is in.
class ListingRunner {
public:
	ListingRunner(const BEntry& entry, const std::string& outputPath,
		const ListingOptions& options);
	~ListingRunner();

	// Starts the thread, which posts its messages to `target`.
	status_t Start(BLooper* target);
	// Asks the listing to stop soon; thread-safe.
	void Cancel();
	bool IsCanceled() const;
	// Waits for the thread to end (at once, after the done message).
	void Wait();

	const std::string& OutputPath() const { return fOutputPath; }
	// What could not be written, once the listing failed: the output, or
	// the folder of a page's data or one of its files.
	const std::string& FailedPath() const { return fFailedPath; }

private:
	class Monitor;

	static status_t Run(void* runner);

	BEntry fEntry;
	std::string fOutputPath;
	std::string fFailedPath;
	ListingOptions fOptions;
	std::unique_ptr<Monitor> fMonitor;
	BLooper* fTarget = nullptr;
	thread_id fThread = -1;
};

#endif
