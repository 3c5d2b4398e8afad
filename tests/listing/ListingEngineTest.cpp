// The listing as many threads make it: the same bytes whatever their
// number, whole lines while the tree changes under the walk, a large folder
// looked at in pieces, progress, cancel, and failures that leave no partial
// listing behind.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <functional>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <OS.h>

#include "ChildProcess.h"
#include "DirectoryGate.h"
#include "FixtureTree.h"
#include "ListingCalls.h"
#include "OpenGate.h"

using namespace fixture;

namespace {

std::string ListWithThreads(const std::string& path, const ListingOptions& options, int32 threads)
{
	ListingMonitor monitor(threads);
	BEntry entry(path.c_str());
	return BuildListing(entry, options, &monitor);
}

// Every combination of the five listing options.
std::vector<ListingOptions> EveryOptionSet()
{
	std::vector<ListingOptions> sets;
	for (int mask = 0; mask < 32; mask++) {
		sets.push_back(Options((mask & 1) == 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0,
			(mask & 16) != 0));
	}
	return sets;
}

std::string Describe(const ListingOptions& o)
{
	return std::string(o.subdirs ? "subdirs " : "") + (o.symlinks ? "symlinks " : "")
		+ (o.size ? "size " : "") + (o.createtime ? "ct " : "") + (o.modifiedtime ? "mt" : "");
}

// A monitor that remembers what it was told.
class RecordingMonitor : public ListingMonitor {
public:
	explicit RecordingMonitor(int32 threads = 0) :
		ListingMonitor(threads)
	{
	}

	void ProgressChanged(const ListingProgress& progress) override
	{
		std::lock_guard guard(fLock);
		fProgress.push_back(progress);
		fChanged.notify_all();
	}

	void FolderSkipped(const char* path, status_t reason) override
	{
		std::lock_guard guard(fLock);
		fSkipped.emplace_back(path, reason);
	}

	// Waits until the job has reported progress at least once.
	void WaitForProgress()
	{
		std::unique_lock guard(fLock);
		fChanged.wait(guard, [this] { return !fProgress.empty(); });
	}

	// Waits, a minute at most, until a report meets `wanted`; that report.
	std::optional<ListingProgress> WaitForProgress(
		const std::function<bool(const ListingProgress&)>& wanted)
	{
		std::unique_lock guard(fLock);
		std::optional<ListingProgress> found;
		fChanged.wait_for(guard, std::chrono::seconds(60), [&] {
			for (const ListingProgress& progress : fProgress) {
				if (wanted(progress)) {
					found = progress;
					return true;
				}
			}
			return false;
		});
		return found;
	}

	std::vector<ListingProgress> Progress()
	{
		std::lock_guard guard(fLock);
		return fProgress;
	}

	std::vector<std::pair<std::string, status_t>> Skipped()
	{
		std::lock_guard guard(fLock);
		return fSkipped;
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<ListingProgress> fProgress;
	std::vector<std::pair<std::string, status_t>> fSkipped;
};

} // namespace

// One or eight threads (or as many as there are processors): the same bytes
// for every option set, on trees that test the walk's every path.
TEST(ListingThreads, SameBytesWhateverTheNumberOfThreads)
{
	TempDir hostile;
	BuildTree(hostile.Path(),
		"100%s%n%d/\n"
		"  back\\slash\\n\n"
		"  x%%y = some text\n"
		"spaces in name/\n"
		"  caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac = utf-8\n"
		"to-dir -> spaces in name\n"
		"dangling -> nowhere\n"
		"to-file -> spaces in name/caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\n"
		"empty/\n");
	WriteFile(hostile / "line\nfeed", "12345");
	MakeSparseFile(hostile / "big", 5000000000LL);

	TempDir deep;
	BuildDeepChain(deep.Path(), 300, "level", "bottom");

	TempDir wide;
	for (int i = 0; i < 40; i++) {
		std::string folder = wide / ("folder" + std::to_string(i));
		MakeDir(folder);
		for (int j = 0; j < i % 7; j++)
			MakeSparseFile(folder + "/f" + std::to_string(j), j * 999);
		if (i % 5 == 0)
			MakeDir(folder + "/empty");
	}

	TempDir unreadable;
	BuildTree(unreadable.Path(), "open/\n  a\nlocked/\n  hidden\nsearchless/\n  name\nz\n");
	chmod((unreadable / "locked").c_str(), 0);
	chmod((unreadable / "searchless").c_str(), 0444);

	for (const std::string& root : {hostile.Path(), deep.Path(), wide.Path(), unreadable.Path()}) {
		for (const ListingOptions& options : EveryOptionSet()) {
			SCOPED_TRACE(root + ": " + Describe(options));
			std::string one = ListWithThreads(root, options, 1);
			EXPECT_EQ(ListWithThreads(root, options, 8), one);
			EXPECT_EQ(ListWithThreads(root, options, 0), one);
			EXPECT_EQ(one.find("//"), std::string::npos);
		}
	}
	chmod((unreadable / "locked").c_str(), 0755);
	chmod((unreadable / "searchless").c_str(), 0755);
}

// A folder larger than one thread's share is looked at by several; its
// lines keep the folder's order and each one its own entry's size.
TEST(ListingThreads, LargeFolderKeepsItsOrderAndEachLineItsData)
{
	TempDir root;
	for (int i = 0; i < 6000; i++)
		MakeSparseFile(root / ("s" + std::to_string(i)), i);
	std::vector<std::string> order = ReadDirOrder(root.Path());
	std::string text = ListWithThreads(root.Path(), Options(true, false, true), 8);
	std::vector<std::string> lines = SplitLines(text);
	ASSERT_EQ(lines.size(), order.size());
	// "s5999////" and the line feed: 10 bytes, so the data start at 30.
	for (size_t i = 0; i < lines.size(); i++) {
		std::string size = SizeText(std::stoll(order[i].substr(1)));
		ASSERT_EQ(lines[i], order[i] + std::string(30 - order[i].size(), ' ') + size + " \n");
	}
}

// Entries added and removed while the walk runs, a folder replaced by a
// link: every line is whole, no marker is left, and the data on each line
// are its own entry's (each file is named after its size).
TEST(ListingThreads, TreeChangedWhileListedKeepsEveryLineWhole)
{
	TempDir root;
	for (int folder = 0; folder < 12; folder++) {
		std::string path = root / ("d" + std::to_string(folder));
		MakeDir(path);
		for (int i = 0; i < 30; i++)
			MakeSparseFile(path + "/" + std::to_string(i * 1111), i * 1111);
	}
	MakeDir(root / "replaced");
	WriteFile(root / "replaced/inside", "x");
	// New files get their size before they arrive, so that no thread can
	// see them half made.
	TempDir staging;

	std::atomic<bool> changed {false};
	OpenHook hook([&](const char* name) {
		if (name[0] != 'd' || changed.exchange(true))
			return;
		// The first of the folders the walk opens below the top: change
		// the others, which other threads may be reading at that moment.
		for (int folder = 0; folder < 12; folder += 2) {
			std::string path = root / ("d" + std::to_string(folder));
			for (int i = 0; i < 30; i += 3)
				unlink((path + "/" + std::to_string(i * 1111)).c_str());
			for (int i = 30; i < 40; i++) {
				std::string name = std::to_string(i * 1111);
				MakeSparseFile(staging / name, i * 1111);
				rename((staging / name).c_str(), (path + "/" + name).c_str());
			}
		}
		RemoveTree(root / "replaced");
		MakeLink("d1", root / "replaced");
	});
	std::string text = ListWithThreads(root.Path(), Options(true, true, true, true, true), 8);
	ASSERT_TRUE(changed);

	EXPECT_EQ(text.find("//"), std::string::npos);
	for (const std::string& line : SplitLines(text)) {
		SCOPED_TRACE(line);
		ASSERT_EQ(line.back(), '\n');
		size_t ct = line.find("\t\t\tCT:");
		size_t mt = line.find("\t\t\tMT:");
		ASSERT_NE(ct, std::string::npos);
		ASSERT_NE(mt, std::string::npos);
		EXPECT_EQ(line.size(), mt + 6 + 24 + 1);
		EXPECT_EQ(mt, ct + 6 + 24);
		// A file's size column holds its own size, or "?" if it went.
		size_t name = line.find("--");
		if (name == std::string::npos)
			continue;
		std::string leaf = line.substr(name + 2, line.find(' ', name) - name - 2);
		if (leaf.empty() || leaf.find_first_not_of("0123456789") != std::string::npos)
			continue;
		std::string column = line.substr(0, ct);
		std::string size = SizeText(std::stoll(leaf));
		bool own = column.size() >= size.size() + 1
			&& column.compare(column.size() - size.size() - 1, size.size(), size) == 0;
		bool gone = column.size() >= 2 && column.compare(column.size() - 2, 2, "? ") == 0;
		EXPECT_TRUE(own || gone) << column;
	}
}

// Progress comes while the walk runs, with the folder being read; cancel
// stops the walk and leaves no file that this listing made.
TEST(ListingThreads, ProgressWhileWalkingAndCancelLeavesNothing)
{
	TempDir root;
	BuildTree(root.Path(), "a/\n  slow/\n    x\n  b\nc\n");
	TempDir out;
	std::string output = out / "listing.txt";
	RecordingMonitor monitor(4);
	DirectoryGate gate("slow");
	status_t status = B_ERROR;
	std::thread job([&] {
		BEntry entry(root.Path().c_str());
		status = WriteListing(entry, output.c_str(), Options(true, false, true), &monitor);
	});
	// A walk that never opens "slow" runs to its end uncanceled, which the
	// status shows.
	gate.WaitUntilReached(std::chrono::seconds(60));
	monitor.WaitForProgress();
	EXPECT_TRUE(Exists(output));
	monitor.Cancel();
	gate.Release();
	job.join();

	EXPECT_EQ(status, B_CANCELED);
	EXPECT_FALSE(Exists(output));
	std::vector<ListingProgress> progress = monitor.Progress();
	ASSERT_FALSE(progress.empty());
	EXPECT_GE(progress.back().entries, 2);
	EXPECT_EQ(progress.back().folder.find(root.Path()), 0u) << progress.back().folder;
}

// The progress counts the folders read below the listed one, as the summary
// counts the folders listed: the listed folder is in neither.
TEST(ListingThreads, ProgressCountsTheFoldersBelowTheListedOne)
{
	TempDir root;
	BuildTree(root.Path(), "a/\n  x\nb/\n  y\nc/\n  z\nslow/\n");
	RecordingMonitor monitor(4);
	DirectoryGate gate("slow");
	status_t status = B_ERROR;
	std::thread job([&] {
		BEntry entry(root.Path().c_str());
		std::string text = BuildListing(entry, Options(true, false, true), &monitor);
		status = text.empty() ? B_ERROR : B_OK;
	});
	ASSERT_TRUE(gate.WaitUntilReached(std::chrono::seconds(60)));
	// Held at "slow": the listed folder's four entries and one in each of
	// a, b and c are seen once those three are read.
	std::optional<ListingProgress> seen =
		monitor.WaitForProgress([](const ListingProgress& p) { return p.entries == 7; });
	gate.Release();
	job.join();
	ASSERT_TRUE(seen.has_value());
	EXPECT_EQ(seen->folders, 3);
	EXPECT_EQ(status, B_OK);
	EXPECT_EQ(monitor.Counts().folders, 4);
}

// A canceled listing over a file that was there before gives the file its
// old bytes back, and starts no editor.
TEST(ListingThreads, CancelOverAnExistingFileGivesItsBytesBack)
{
	EditorStandIn editor;
	TempDir root;
	BuildTree(root.Path(), "a/\n  b\n");
	TempDir out;
	std::string output = out / "listing.txt";
	WriteFile(output, "an older listing");
	RecordingMonitor monitor;
	OpenHook hook([&](const char*) { monitor.Cancel(); });
	BEntry entry(root.Path().c_str());
	EXPECT_EQ(WriteListing(entry, output.c_str(), Options(true, false, false, false, false, true),
				  &monitor),
		B_CANCELED);
	EXPECT_EQ(ReadFile(output), "an older listing");
	// An editor started by anyone would be a child of this process until it
	// has noted its start and ended.
	WaitForChildrenToGo({}, 10000);
	EXPECT_FALSE(editor.WasStarted());
}

// Folders that cannot be read are reported in the listing's order, with
// their reasons, and counted; the listing is otherwise whole.
TEST(ListingThreads, SkippedFoldersAreReportedAndCounted)
{
	TempDir root;
	BuildTree(root.Path(), "locked/\n  a\nopen/\n  inner/\n    b\n  c\nlink -> open\nfile\n");
	chmod((root / "locked").c_str(), 0);
	ChildSetup setup;
	setup.asNobody = true;
	ChildResult child = RunInChild(setup, [&] {
		RecordingMonitor monitor(2);
		BEntry entry(root.Path().c_str());
		std::string text = BuildListing(entry, Options(true, true), &monitor);
		std::string report;
		for (const auto& [path, reason] : monitor.Skipped())
			report += path + ": " + status_text(reason) + "\n";
		const ListingCounts& counts = monitor.Counts();
		report += std::to_string(counts.folders) + " " + std::to_string(counts.files) + " "
			+ std::to_string(counts.links) + " " + std::to_string(counts.skipped) + "\n";
		return report + text;
	});
	chmod((root / "locked").c_str(), 0755);
	if (!child.ran)
		GTEST_SKIP() << child.skipReason << child.failure;
	std::vector<std::string> lines = SplitLines(child.output);
	ASSERT_GE(lines.size(), 2u);
	EXPECT_EQ(lines[0], root / "locked" + ": Permission denied\n");
	// locked, open, inner as folders; b, c, file as files; one link.
	EXPECT_EQ(lines[1], "3 3 1 1\n");
}

// The descriptor budget holds for sixteen threads on a tree deeper than
// the descriptors the process may open.
TEST(ListingThreads, DeepTreeWithSixteenThreadsAndFewDescriptors)
{
	constexpr int kDepth = 3000;
	TempDir root("foldtally-deep");
	BuildDeepChain(root.Path(), kDepth, "d", "leaf");
	for (long limit : {256L, 12L}) {
		SCOPED_TRACE("descriptor limit " + std::to_string(limit));
		ChildSetup setup;
		setup.fileLimit = limit;
		ChildResult child = RunInChild(setup, [&] {
			ListingMonitor monitor(16);
			BEntry entry(root.Path().c_str());
			std::string text = BuildListing(entry, Options(true, false, true), &monitor);
			return std::to_string(SplitLines(text).size());
		});
		ASSERT_TRUE(child.ran) << child.skipReason << child.failure;
		EXPECT_EQ(child.output, std::to_string(kDepth + 1));
	}
}

// With no descriptor left at all the job fails, saying why, and no file of
// its own stays behind; it never writes a short listing.
TEST(ListingThreads, NoDescriptorsLeftFailsTheJob)
{
	TempDir root;
	BuildDeepChain(root.Path(), 20, "d", "leaf");
	TempDir out;
	std::string output = out / "listing.txt";
	ChildSetup setup;
	setup.fileLimit = 64;
	ChildResult child = RunInChild(setup, [&] {
		BEntry entry(root.Path().c_str());
		// Every descriptor the limit leaves is taken.
		std::vector<int> taken;
		for (int fd; (fd = dup(0)) >= 0;)
			taken.push_back(fd);
		close(taken.back()); // one for the output file
		status_t status = WriteListing(entry, output.c_str(), Options(true, false));
		return std::string(status_text(status));
	});
	ASSERT_TRUE(child.ran) << child.skipReason << child.failure;
	EXPECT_EQ(child.output, status_text(B_NO_MORE_FDS));
	EXPECT_FALSE(Exists(output));
}

// A thread that cannot be made is the job's failure, not an empty listing.
// (A job of one thread needs none but its caller's: see below.)
TEST(ListingThreads, ThreadsThatCannotStartFailTheJob)
{
	TempDir root;
	BuildTree(root.Path(), "a\nsub/\n  b\n");
	TempDir out;
	chmod(out.Path().c_str(), 0777);
	std::string output = out / "listing.txt";
	ChildSetup setup;
	setup.asNobody = true;
	setup.processLimit = 1;
	ChildResult child = RunInChild(setup, [&] {
		BEntry entry(root.Path().c_str());
		ListingMonitor twoThreads(2);
		status_t status =
			WriteListing(entry, output.c_str(), Options(true, false, true), &twoThreads);
		thread_id thread = spawn_thread([](void*) -> status_t { return B_OK; }, "probe",
			B_NORMAL_PRIORITY, nullptr);
		return std::string(status_text(status)) + "|" + std::to_string(thread < 0);
	});
	if (!child.ran)
		GTEST_SKIP() << child.skipReason << child.failure;
	EXPECT_EQ(child.output, std::string(status_text(B_NO_MORE_THREADS)) + "|1");
	EXPECT_FALSE(Exists(output));
}
