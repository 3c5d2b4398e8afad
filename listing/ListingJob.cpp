#include "ListingJob.h"

#include <Directory.h>
#include <Message.h>
#include <OS.h>
#include <Path.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "DataColumns.h"
#include "TreeListing.h"

const char* const kTextEditorPath = "/boot/apps/StyledEdit";

namespace {

// Data start this many bytes after the end of the longest line.
constexpr int32 kDataColumnGap = 20;

// The length of the listed directory's path, which LevelOf takes off every
// entry's path. The root "/" counts as empty, so that its entries lie at
// depth 0 like those of any other directory.
int32 RootLength(const BEntry& entry)
{
	BPath path;
	if (entry.GetPath(&path) != B_OK || path.Path() == nullptr)
		return 0;
	if (strcmp(path.Path(), "/") == 0)
		return 0;
	return static_cast<int32>(strlen(path.Path()));
}

// Starts the text editor on the file, in the background; its outcome does
// not concern the listing.
void ShowInEditor(const char* outputPath)
{
	const char* arguments[] = {kTextEditorPath, outputPath, nullptr};
	thread_id team = load_image(2, arguments, nullptr);
	if (team >= 0)
		resume_thread(team);
}

status_t WriteText(FILE* file, const std::string& text)
{
	if (!text.empty() && fwrite(text.data(), 1, text.size(), file) != text.size()) {
		status_t status = B_FROM_POSIX_ERROR(errno != 0 ? errno : EIO);
		fclose(file);
		return status;
	}
	errno = 0;
	if (fclose(file) != 0)
		return B_FROM_POSIX_ERROR(errno != 0 ? errno : EIO);
	return B_OK;
}

struct ListingRun {
	const BEntry* entry;
	const ListingOptions* options;
	std::string text;
};

std::string ListingText(const BEntry& entry, const ListingOptions& options)
{
	bool anyData = options.size || options.createtime || options.modifiedtime;
	BMessage levels;
	levels.AddInt32(kLevelsCountField, 0);
	int32 maxWidth = 0;
	int32 rootLength = RootLength(entry);

	BDirectory directory(&entry);
	std::string text = ListFiles(directory, maxWidth, options.subdirs, options.symlinks,
		rootLength, levels, anyData);
	if (anyData) {
		// A directory object made afresh iterates from the first entry.
		directory = BDirectory(&entry);
		ListDatas(directory, text, maxWidth + kDataColumnGap, options.subdirs, options.symlinks,
			options.size, options.createtime, options.modifiedtime);
	}
	return text;
}

status_t RunListing(void* data)
{
	ListingRun& run = *static_cast<ListingRun*>(data);
	run.text = ListingText(*run.entry, *run.options);
	return B_OK;
}

} // namespace

ListingMonitor::ListingMonitor(int32 threadCount)
	:
	fThreadCount(threadCount)
{
}

ListingMonitor::~ListingMonitor() = default;

void ListingMonitor::ProgressChanged(const ListingProgress&)
{
}

void ListingMonitor::FolderSkipped(const char*, status_t)
{
}

void ListingMonitor::Cancel()
{
	fCanceled = true;
}

bool ListingMonitor::IsCanceled() const
{
	return fCanceled;
}

std::string BuildListing(const BEntry& entry, const ListingOptions& options, ListingMonitor*)
{
	// The walk goes one call deeper for every level of the tree, and trees
	// run thousands of levels deep: it runs in a thread of the platform's,
	// whose stack has room for that, whatever thread asked for it.
	ListingRun run {&entry, &options, {}};
	thread_id walker = spawn_thread(RunListing, "listing walk", B_NORMAL_PRIORITY, &run);
	if (walker < 0 || wait_for_thread(walker, nullptr) != B_OK)
		RunListing(&run);
	return std::move(run.text);
}

status_t WriteListingToStream(const BEntry& entry, FILE* stream, const ListingOptions& options,
	ListingMonitor* monitor)
{
	std::string text = BuildListing(entry, options, monitor);
	if (!text.empty() && fwrite(text.data(), 1, text.size(), stream) != text.size())
		return B_FROM_POSIX_ERROR(errno != 0 ? errno : EIO);
	if (fflush(stream) != 0)
		return B_FROM_POSIX_ERROR(errno != 0 ? errno : EIO);
	return B_OK;
}

status_t WriteListing(const BEntry& entry, const char* outputPath, const ListingOptions& options,
	ListingMonitor* monitor)
{
	if (outputPath == nullptr || outputPath[0] == '\0')
		return B_ENTRY_NOT_FOUND;
	// The file is made before any directory is read, so a file that lands
	// inside the listed tree is listed too (empty at that moment).
	errno = 0;
	FILE* file = fopen(outputPath, "w");
	if (file == nullptr)
		return B_FROM_POSIX_ERROR(errno != 0 ? errno : EIO);

	status_t status = WriteText(file, BuildListing(entry, options, monitor));
	if (status != B_OK)
		return status;
	if (options.show)
		ShowInEditor(outputPath);
	return B_OK;
}
