#include "RecordStream.h"

#include <algorithm>

#include <new>

#include "TreeWalk.h"

RecordStream::RecordStream(const ListedTree& tree, const ListingForm& form, ListingSink& sink,
	const WriterHooks& hooks) :
	fTree(tree),
	fForm(form),
	fSink(sink),
	fHooks(hooks)
{
}

RecordStream::~RecordStream() = default;

bool RecordStream::ShouldStop() const
{
	return fFailure != B_OK || (fHooks.cancel != nullptr && fHooks.cancel->IsCanceled());
}

status_t RecordStream::Advance(const std::function<void(const ListedFolder&)>& entered,
	const std::function<void(const ListedFolder&)>& done)
{
	Go(false, entered, done);
	return fFailure;
}

status_t RecordStream::Finish(ListingCounts* counts)
{
	auto nothing = [](const ListedFolder&) {};
	Go(true, nothing, nothing);
	if (fFailure == B_OK && !ShouldStop())
		Flush(true);
	if (counts != nullptr)
		*counts = fCounts;
	if (fFailure != B_OK)
		return fFailure;
	if (ShouldStop())
		return B_CANCELED;
	if (!fStarted)
		return B_OK;
	return fSink.Append(fForm.Tail(fCounts));
}

const ListedFolder* RecordStream::WaitingFor() const
{
	if (fTree.root == nullptr || ShouldStop())
		return nullptr;
	if (!fStarted)
		return fTree.root;
	if (fPlace.empty())
		return nullptr;
	const auto& [folder, next] = fPlace.back();
	return next < folder->entries.size() ? folder->entries[next].folder : nullptr;
}

// Goes on in the listing's order as the cut of the ordered writer does, up to an
// entry whose folder is not read yet (unless the walk is done), making the
// records into bytes at the end of each folder.
void RecordStream::Go(bool walkDone, const std::function<void(const ListedFolder&)>& entered,
	const std::function<void(const ListedFolder&)>& done)
{
	if (ShouldStop() || fTree.root == nullptr)
		return;
	try {
		if (!fStarted) {
			if (!walkDone && !fTree.root->read.load(std::memory_order_acquire))
				return;
			fStarted = true;
			status_t status = fSink.Append(fForm.Head());
			if (status != B_OK) {
				fFailure = status;
				return;
			}
			CountRoot(fTree, fHooks, fCounts);
			fPlace.emplace_back(fTree.root, 0);
			entered(*fTree.root);
		}
		RecordEstimate estimate = fForm.Records().Estimate();
		PassThroughListing(
			fPlace,
			[&](const ListedEntry& entry) {
				return !ShouldStop()
					&& (walkDone || entry.folder == nullptr
						|| entry.folder->read.load(std::memory_order_acquire));
			},
			[&](const ListedFolder& folder, const ListedEntry& entry) {
				CountEntry(entry, fCounts, fSkipped);
				fEstimatedBytes += estimate.fixed
					+ estimate.perDepth * static_cast<size_t>(std::max(folder.depth, 0))
					+ estimate.perNameByte * entry.nameLength;
				return fEstimatedBytes >= kPieceBytes;
			},
			[&](const ListedFolder& folder, uint32 first, uint32 last) {
				fSegments.push_back({&folder, first, last});
				// A large folder is made into bytes a piece at a time.
				if (fEstimatedBytes >= kPieceBytes) {
					MakeSegments();
					Flush(false);
				}
			},
			entered,
			[&](const ListedFolder& folder, uint32 end) {
				CloseFolder(fSegments, folder, end);
				// The folder's records are made into bytes: it is left behind.
				MakeSegments();
				Flush(false);
				done(folder);
			});
		MakeSegments();
		Flush(false);
	} catch (const std::bad_alloc&) {
		fFailure = B_NO_MEMORY;
	}
}

void RecordStream::MakeSegments()
{
	fEstimatedBytes = 0;
	if (fSegments.empty())
		return;
	fForm.Records().AppendPiece(fText, fSegments);
	fSegments.clear();
	ReportSkipped(fTree, fHooks, fSkipped);
}

// Hands the bytes made to the sink: a piece's worth, or all of them.
void RecordStream::Flush(bool all)
{
	if (fText.Size() == 0 || (!all && fText.Size() < kPieceBytes) || fFailure != B_OK)
		return;
	status_t status = fSink.Append(fText.Data(), fText.Size());
	fText.Clear();
	if (status != B_OK)
		fFailure = status;
}

void WriteAlongWith(TreeWalk& walk, RecordStream& stream, int64 budget)
{
	walk.SetBetweenFolders([&] {
		return stream.Advance([&](const ListedFolder& folder) { walk.Entered(folder); },
			[&](const ListedFolder& folder) { walk.Forget(folder); });
	});
	walk.WriteAlongWithThreads([&] { return stream.WaitingFor(); }, budget);
}
