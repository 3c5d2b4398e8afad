#include "ListingJob.h"

#include <SystemMemory.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>

#include "EnvironmentBytes.h"
#include "ExcludeRules.h"
#include "FileSink.h"
#include "CsvWriter.h"
#include "HtmlPageWriter.h"
#include "JsonLinesWriter.h"
#include "NcduWriter.h"
#include "OrderedWriter.h"
#include "RecordStream.h"
#include "StreamSink.h"
#include "SpillSink.h"
#include "TextWriter.h"
#include "TreeWalk.h"
#include "Workers.h"

using BPrivate::LastErrorStatus;

namespace {

// What a writer needs once the walk is done, at most, beside the records of
// a listing kept whole.
constexpr int64 kForTheWriter = 16 * 1024 * 1024;

// How much of a page's data it holds itself: FOLDTALLY_PAGE_SPLIT_BYTES
// when set (for tests, which lower it), else about what one browser string
// can hold.
uint64 PageSplitBytes()
{
	return BytesFromEnvironment("FOLDTALLY_PAGE_SPLIT_BYTES", kPageSplitBytes);
}

// Passes the bytes on, counting them for the progress.
class CountingSink : public ListingSink {
public:
	explicit CountingSink(ListingSink& sink) :
		fSink(sink)
	{
	}

	status_t Append(const char* data, size_t length) override
	{
		status_t status = fSink.Append(data, length);
		if (status == B_OK)
			fCount.fetch_add(static_cast<int64>(length), std::memory_order_relaxed);
		return status;
	}

	int64 Count() const { return fCount.load(std::memory_order_relaxed); }

private:
	ListingSink& fSink;
	std::atomic<int64> fCount {0};
};

} // namespace

// One listing: the walk, then the text, with the monitor's hooks called
// from the thread that runs it.
class ListingJob {
public:
	ListingJob(const ListingOptions& options, ListingMonitor* monitor) :
		fOptions(options),
		fMonitor(monitor),
		fExcludes(options.excludes),
		fStartNs(std::chrono::duration_cast<std::chrono::nanoseconds>(
			std::chrono::system_clock::now().time_since_epoch())
					 .count())
	{
	}

	status_t Run(const BEntry& entry, ListingSink& sink)
	{
		try {
			return WalkAndWrite(entry, sink);
		} catch (const std::bad_alloc&) {
			return B_NO_MEMORY;
		}
	}

private:
	status_t WalkAndWrite(const BEntry& entry, ListingSink& output)
	{
		CountingSink sink(output);
		bool told = fMonitor != nullptr && fMonitor->ThreadCount() > 0;
		int32 threads = told ? fMonitor->ThreadCount() : DefaultWorkerCount();
		int32 walkers = told ? threads : WalkersThatFit(DefaultWalkerCount());
		const CancelToken* cancel = fMonitor != nullptr ? &fMonitor->Token() : nullptr;
		int64 ahead = fMonitor != nullptr ? fMonitor->RecordsAhead() : kRecordsAhead;
		bool along = GoesAlongWithTheWalk() && ahead > 0;
		TreeWalk walk(SettingsForWalk(along), cancel);
		std::function<void()> tick;
		if (fMonitor != nullptr)
			tick = [&] { ReportProgress(walk, nullptr); };
		// On one processor the walk starts alone, and its threads start only
		// if it is kept waiting; unless its progress is shown, which then
		// needs the calling thread to itself.
		bool alone = threads == 1 && (fMonitor == nullptr || !fMonitor->ShowsProgress());

		WriterHooks hooks;
		ListingCounts counts;
		if (fMonitor != nullptr) {
			hooks.cancel = cancel;
			// The writer ticks in the thread that adds to the counts.
			hooks.tick = [&] { ReportProgress(walk, &sink, &counts); };
			hooks.folderSkipped = [this](const std::string& path, status_t reason) {
				fMonitor->FolderSkipped(path.c_str(), reason);
			};
		}
		// A form that can goes along with the walk, so that the memory of
		// the records written serves again: alone, between its folders; on
		// threads, in this thread while they read, never much more than
		// `ahead` bytes of records ahead of it. Any other form is made and
		// written once the walk is done.
		std::unique_ptr<ListingForm> form;
		std::unique_ptr<RecordStream> stream;
		// The text with data columns goes along with the walk into a file
		// put aside, its data after each line, and is copied out with them
		// at their column once the longest line is known.
		std::unique_ptr<SpillSink> spill;
		SpilledTextForm* spilledText = nullptr;
		if (along) {
			ListingSink* streamSink = &sink;
			if (fOptions.format == ListingFormat::kText && TextSettingsOf().AnyData()) {
				spill = std::make_unique<SpillSink>();
				if (status_t status = spill->Open(); status != B_OK)
					return status;
				std::unique_ptr<SpilledTextForm> text = MakeSpilledTextForm(TextSettingsOf());
				spilledText = text.get();
				form = std::move(text);
				streamSink = spill.get();
			} else {
				form = MakeForm(walk.Tree(), true, threads);
			}
			stream = std::make_unique<RecordStream>(walk.Tree(), *form, *streamSink, hooks);
			WriteAlongWith(walk, *stream, ahead);
		}
		// A form written once the walk is done keeps the whole tree: it stops
		// at once where its records would pass the memory the process may
		// take, rather than have the system end it part way.
		int64 left = stream == nullptr ? BPrivate::MemoryLeftToTake(walkers) : -1;
		walk.SetMemoryLimit(left >= 0 ? std::max<int64>(left - kForTheWriter, 1) : 0);
		status_t status = walk.Run(entry, walkers, tick, alone);
		if (status == B_NO_MEMORY && left >= 0 && fMonitor != nullptr)
			fMonitor->fMemoryLimit = std::max<int64>(left, 1);
		if (status != B_OK)
			return status;
		if (stream != nullptr) {
			status = stream->Finish(&counts);
			if (status == B_OK && spill != nullptr)
				status = spill->Flush();
			if (status == B_OK && spill != nullptr) {
				status = WriteWithDataColumn(
					[&](char* data, size_t length, uint64 offset) {
						return spill->ReadAt(data, length, offset);
					},
					spill->PartEnds(), spilledText->DataColumn(), sink, cancel, threads);
			}
		} else {
			form = MakeForm(walk.Tree(), false, threads);
			status = WriteForm(walk.Tree(), *form, threads, sink, hooks, &counts);
		}
		if (fMonitor != nullptr)
			fMonitor->fCounts = counts;
		return status;
	}

	// At most `walkers`, as many as leave half of the memory the process
	// may take to the records when their stacks count against it (under a
	// limit on the address space).
	static int32 WalkersThatFit(int32 walkers)
	{
		auto [left, stack] = ThreadRoom();
		if (left < 0 || stack == 0)
			return walkers;
		return static_cast<int32>(std::clamp<int64>(left / 2 / stack, 1, walkers));
	}

	struct Room {
		int64 left;
		int64 stack;
	};
	// The memory the process may still take (-1: no limit), and what each
	// thread's stack takes of it (0: stacks do not count against it).
	static Room ThreadRoom()
	{
		int64 left = BPrivate::MemoryLeftToTake(0);
		int64 stack = left >= 0 ? left - BPrivate::MemoryLeftToTake(1) : 0;
		return {left, std::max<int64>(stack, 0)};
	}

	// What the walk must read and keep for the form and options asked for,
	// written `along` with it or not.
	WalkSettings SettingsForWalk(bool along) const
	{
		WalkSettings settings;
		settings.recurse = fOptions.subdirs;
		// ncdu lists every link, and its form is read against ncdu's own.
		settings.includeSymlinks = fOptions.symlinks || fOptions.format == ListingFormat::kNcdu;
		// An order by size or time looks at the entries by itself and keeps
		// only the value it sorts by.
		settings.lookAtEntries =
			fOptions.size || fOptions.createtime || fOptions.modifiedtime || NeedsTotals();
		// The text needs the whole look at entries for no option: sorting by
		// a time and the totals keep what they need of it on their own.
		settings.keepDetails = fOptions.format != ListingFormat::kText;
		settings.keepTargets = fOptions.format == ListingFormat::kJsonLines
			|| fOptions.format == ListingFormat::kHtml || fOptions.format == ListingFormat::kCsv;
		settings.keepExcluded = fOptions.format == ListingFormat::kNcdu;
		settings.sort = fOptions.sort;
		settings.reverse = fOptions.reverse;
		settings.dirsFirst = fOptions.dirsFirst;
		settings.excludes = &fExcludes;
		settings.excludeCaches = fOptions.excludeCaches;
		settings.oneFileSystem = fOptions.oneFileSystem;
		settings.maxDepth = fOptions.maxDepth;
		// The page written along with the walk works out its folders' totals
		// itself, as they end.
		settings.totals = NeedsTotals() && !(along && fOptions.format == ListingFormat::kHtml);
		return settings;
	}

	// Whether the form can be written while the tree is walked. The page
	// can, its folders' totals after their records, unless its order is by
	// size, which for a folder is its total. No other form with totals,
	// known only at the end. The text with a data column, which lies
	// after the longest line of the whole listing, goes into a file put
	// aside first. Not the text when folders holding a cache tag leave it: whether an entry draws its
	// folder's corner depends on whether the folders after it hold one,
	// which is known only once they are read, after what lies below the
	// entry (the lines that show its column).
	bool GoesAlongWithTheWalk() const
	{
		if (fOptions.format == ListingFormat::kHtml)
			return fOptions.sort != SortKey::kSize;
		if (NeedsTotals())
			return false;
		if (fOptions.format != ListingFormat::kText)
			return true;
		return !fOptions.excludeCaches;
	}

	ListingHeader Header() const { return {fOptions.rootAsGiven, fOptions, fStartNs}; }

	// The form asked for, written `along` with the walk or after it; the
	// text's data column, if any, is worked out from the tree, which must
	// then be walked already.
	std::unique_ptr<ListingForm> MakeForm(const ListedTree& tree, bool along, int32 threads) const
	{
		switch (fOptions.format) {
			case ListingFormat::kJsonLines:
				return MakeJsonLinesForm(tree, Header());
			case ListingFormat::kNcdu:
				return MakeNcduForm(tree, FloorDivide(fStartNs, kNanosecondsPerSecond));
			case ListingFormat::kHtml:
				return MakeHtmlPageForm(tree, Header(), along, along ? PagePackers(threads) : 0);
			case ListingFormat::kCsv:
				return MakeCsvForm(tree, CsvSettings {fOptions.du});
			case ListingFormat::kText:
				break;
		}
		return MakeTextForm(tree, TextSettingsOf());
	}

	// The threads that compress a page's pieces beside the one that writes
	// it along with the walk, of the listing's `threads`: as many as make
	// the pieces of a form written after it. Under a limit on the address
	// space, which each thread's stack takes from, the writer packs them
	// itself.
	static int32 PagePackers(int32 threads)
	{
		if (ThreadRoom().stack > 0)
			return 0;
		return std::clamp<int32>(threads - 1, 0, kMostMakers);
	}

	// The page shows the totals and sizes every folder's tile by its own,
	// whatever the columns asked for.
	bool NeedsTotals() const { return fOptions.du || fOptions.format == ListingFormat::kHtml; }

	TextSettings TextSettingsOf() const
	{
		TextSettings text;
		text.size = fOptions.size;
		text.createtime = fOptions.createtime;
		text.modifiedtime = fOptions.modifiedtime;
		text.du = fOptions.du;
		return text;
	}

	// While walking (`writing` null) or writing, with what was written.
	void ReportProgress(const TreeWalk& walk, const CountingSink* writing,
		const ListingCounts* written = nullptr)
	{
		ListingProgress progress;
		progress.entries = walk.EntriesSeen();
		// The listed folder is read but not listed: the summary's count of
		// folders leaves it out too.
		progress.folders = std::max<int64>(walk.FoldersRead() - 1, 0);
		if (writing == nullptr) {
			progress.folder = walk.CurrentFolder();
		} else {
			progress.writing = true;
			progress.bytesWritten = writing->Count();
			if (written != nullptr)
				progress.entriesWritten = written->folders + written->files + written->links;
			progress.entriesToWrite = progress.entries;
		}
		fMonitor->ProgressChanged(progress);
	}

	const ListingOptions& fOptions;
	ListingMonitor* fMonitor;
	ExcludeRules fExcludes;
	int64 fStartNs;
};

ListingMonitor::ListingMonitor(int32 threadCount) :
	fThreadCount(threadCount)
{
}

ListingMonitor::~ListingMonitor() = default;

void ListingMonitor::ProgressChanged(const ListingProgress&) {}

bool ListingMonitor::ShowsProgress() const
{
	return true;
}

void ListingMonitor::FolderSkipped(const char*, status_t) {}

int64 ListingMonitor::RecordsAhead() const
{
	return kRecordsAhead;
}

void ListingMonitor::Cancel()
{
	fCancel.Cancel();
}

bool ListingMonitor::IsCanceled() const
{
	return fCancel.IsCanceled();
}

std::string BuildListing(const BEntry& entry, const ListingOptions& options,
	ListingMonitor* monitor)
{
	std::string text;
	StringSink sink(text);
	ListingJob(options, monitor).Run(entry, sink);
	return text;
}

status_t WriteListingToStream(const BEntry& entry, FILE* stream, const ListingOptions& options,
	ListingMonitor* monitor)
{
	if (stream == nullptr)
		return B_BAD_VALUE;
	StreamSink sink(stream);
	status_t status = ListingJob(options, monitor).Run(entry, sink);
	errno = 0;
	if (fflush(stream) != 0 && status == B_OK)
		status = LastErrorStatus();
	return status;
}

status_t WriteListing(const BEntry& entry, const char* outputPath, const ListingOptions& options,
	ListingMonitor* monitor, std::string* failedPath)
{
	if (failedPath != nullptr)
		*failedPath = outputPath != nullptr ? outputPath : "";
	if (outputPath == nullptr || outputPath[0] == '\0')
		return B_ENTRY_NOT_FOUND;
	// The file is made (or emptied) before any directory is read, so a file
	// that lands inside the listed tree is listed too, empty. No partial
	// listing stays: on failure or cancel, a file made here goes and one
	// that was there gets its old bytes back.
	BPrivate::OutputFile file([monitor] { return monitor != nullptr && monitor->IsCanceled(); });
	status_t status = file.Open(outputPath);
	if (status != B_OK)
		return status;
	FileSink sink(file);
	if (options.format == ListingFormat::kHtml) {
		// A page whose data would pass what a browser reads as one document
		// puts the rest in data files beside it.
		std::string folder = PageDataFolderOf(outputPath);
		size_t slash = folder.rfind('/');
		PageDataSplitter splitter(sink, folder,
			slash == std::string::npos ? folder : folder.substr(slash + 1), PageSplitBytes());
		status = ListingJob(options, monitor).Run(entry, splitter);
		if (status == B_OK)
			status = splitter.Commit();
		if (status == B_OK)
			status = file.Commit();
		if (status != B_OK) {
			if (failedPath != nullptr && !splitter.FailedPath().empty())
				*failedPath = splitter.FailedPath();
			splitter.Abandon();
			file.Abandon();
		}
		return status;
	}
	status = ListingJob(options, monitor).Run(entry, sink);
	if (status == B_OK)
		status = file.Commit();
	if (status != B_OK) {
		file.Abandon();
		return status;
	}
	return B_OK;
}
