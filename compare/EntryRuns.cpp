#include "EntryRuns.h"

#include <SpillFile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "EnvironmentBytes.h"
#include "QuotedText.h"

namespace {

constexpr size_t kDefaultRunBytes = 48 << 20;
// A batch is sorted on its own; the merge reads one of the file's at a time
// in pieces of this size at most.
constexpr size_t kMostBatchBytes = 16 << 20;
constexpr size_t kReadPiece = 128 << 10;
// What is gathered of the file's bytes before they are written.
constexpr size_t kWritePiece = 1 << 20;
// The batches written whose memory is kept for the next ones.
constexpr size_t kSpareBatches = 4;

void PutNumber(std::string& out, uint64 value)
{
	while (value >= 0x80) {
		out += static_cast<char>(value | 0x80);
		value >>= 7;
	}
	out += static_cast<char>(value);
}

void PutSigned(std::string& out, int64 value)
{
	PutNumber(out, (static_cast<uint64>(value) << 1) ^ static_cast<uint64>(value >> 63));
}

// False when the bytes end before the number does.
bool GetNumber(const char*& at, const char* end, uint64* value)
{
	uint64 result = 0;
	for (int shift = 0; at < end && shift < 64; shift += 7) {
		uint8 byte = static_cast<uint8>(*at++);
		result |= static_cast<uint64>(byte & 0x7f) << shift;
		if ((byte & 0x80) == 0) {
			*value = result;
			return true;
		}
	}
	return false;
}

bool GetSigned(const char*& at, const char* end, int64* value)
{
	uint64 coded;
	if (!GetNumber(at, end, &coded))
		return false;
	*value = static_cast<int64>(coded >> 1) ^ -static_cast<int64>(coded & 1);
	return true;
}

std::string_view LastName(std::string_view path)
{
	size_t slash = path.rfind('/');
	return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

bool IsOddName(std::string_view name, EntryKind type)
{
	return name.find('\n') != std::string_view::npos || name.ends_with(' ')
		|| (name.ends_with(" (S)") && type != EntryKind::kLink);
}

// #pragma mark - SnapshotEntries

SnapshotEntries::SnapshotEntries(const Snapshot& snapshot) :
	fSnapshot(snapshot)
{
	for (const SnapshotEntry& entry : snapshot.entries) {
		if (IsOddName(snapshot.NameOf(entry), entry.type))
			fOdd.push_back({snapshot.PathOf(entry), entry.type});
	}
}

SnapshotEntries::~SnapshotEntries() = default;

void SnapshotEntries::Restart()
{
	fNext = 0;
}

// The path of each entry in turn, made from its folder's, which came
// before it.
bool SnapshotEntries::Next(SideEntry* next)
{
	if (fNext >= fSnapshot.entries.size())
		return false;
	const SnapshotEntry& entry = fSnapshot.entries[fNext++];
	size_t depth = entry.depth;
	if (fStarts.size() <= depth + 1)
		fStarts.resize(depth + 2);
	size_t start = depth == 0 ? 0 : fStarts[depth];
	fPath.resize(start);
	if (depth > 0)
		fPath.back() = '/';
	fPath.append(fSnapshot.NameOf(entry));
	fStarts[depth + 1] = fPath.size() + 1;
	next->path = fPath;
	next->target = fSnapshot.TargetOf(entry);
	next->data = &entry;
	return true;
}

// #pragma mark - RecordBatch

// Each record: the entry's members, its path, its target, padded to the
// members' alignment.
void RecordBatch::Add(std::string_view path, const SnapshotEntry& data, std::string_view target)
{
	SnapshotEntry entry = data;
	entry.nameOffset = 0;
	entry.targetOffset = 0;
	entry.nameLength = static_cast<uint32>(path.size());
	entry.targetLength =
		entry.Has(SnapshotEntry::kHasTarget) ? static_cast<uint32>(target.size()) : 0;
	entry.folder = Snapshot::kNoFolder;
	entry.depth = static_cast<uint32>(std::count(path.begin(), path.end(), '/'));
	size_t at = fBytes.size();
	size_t length = sizeof(SnapshotEntry) + entry.nameLength + entry.targetLength;
	length = (length + alignof(SnapshotEntry) - 1) & ~(alignof(SnapshotEntry) - 1);
	if (fBytes.capacity() < at + length)
		fBytes.reserve(std::max(at + length, fBytes.capacity() * 2));
	fBytes.resize(at + length);
	char* record = fBytes.data() + at;
	memcpy(record, &entry, sizeof(entry));
	if (!path.empty())
		memcpy(record + sizeof(entry), path.data(), path.size());
	if (entry.targetLength > 0)
		memcpy(record + sizeof(entry) + path.size(), target.data(), entry.targetLength);
	fOrder.push_back(static_cast<uint32>(at));
	if (IsOddName(LastName(path), entry.type))
		odd.push_back({std::string(path), entry.type});
}

SideEntry RecordBatch::At(size_t index) const
{
	const char* record = fBytes.data() + fOrder[index];
	const SnapshotEntry* entry = reinterpret_cast<const SnapshotEntry*>(record);
	SideEntry side;
	side.data = entry;
	side.path = {record + sizeof(SnapshotEntry), entry->nameLength};
	side.target = {record + sizeof(SnapshotEntry) + entry->nameLength, entry->targetLength};
	return side;
}

void RecordBatch::Reset(size_t bytes)
{
	fBytes.clear();
	fOrder.clear();
	odd.clear();
	fBytes.reserve(bytes);
	fOrder.reserve(bytes / 128);
}

void RecordBatch::Sort()
{
	const char* bytes = fBytes.data();
	auto pathAt = [bytes](uint32 at) {
		const SnapshotEntry* entry = reinterpret_cast<const SnapshotEntry*>(bytes + at);
		return std::string_view(bytes + at + sizeof(SnapshotEntry), entry->nameLength);
	};
	// A listing comes a folder before what it holds, each folder's entries
	// in the file system's order: often in order already.
	bool sorted = true;
	for (size_t index = 1; index < fOrder.size() && sorted; index++)
		sorted = ComparePaths(pathAt(fOrder[index - 1]), pathAt(fOrder[index])) <= 0;
	if (sorted || SortByFolders())
		return;
	std::sort(fOrder.begin(), fOrder.end(),
		[&](uint32 a, uint32 b) { return ComparePaths(pathAt(a), pathAt(b)) < 0; });
}

// As a listing comes, a folder before what it holds, the entries of each
// folder found in the batch are sorted by name alone, and the tree read
// from each entry whose folder is not in the batch, those in the order of
// their paths. False, the order left as it was, when the batch is not in
// such an order after all (a name twice in a folder, entries of one folder
// apart): the whole paths are then sorted.
bool RecordBatch::SortByFolders()
{
	constexpr uint32 kNone = UINT32_MAX;
	const char* bytes = fBytes.data();
	auto entryAt = [&](uint32 index) {
		return reinterpret_cast<const SnapshotEntry*>(bytes + fOrder[index]);
	};
	auto pathAt = [&](uint32 index) {
		return std::string_view(bytes + fOrder[index] + sizeof(SnapshotEntry),
			entryAt(index)->nameLength);
	};
	uint32 count = static_cast<uint32>(fOrder.size());
	// Each entry's folder in the batch: the entry before at the depth above,
	// when its path is the entry's folder's.
	std::vector<uint32> parent(count, kNone);
	std::vector<uint32> nameStart(count, 0);
	std::vector<uint32> chain;
	std::vector<uint32> roots;
	for (uint32 index = 0; index < count; index++) {
		std::string_view path = pathAt(index);
		size_t slash = path.rfind('/');
		// The slashes in its path, counted as it was added.
		size_t depth = entryAt(index)->depth;
		if (slash != std::string_view::npos) {
			nameStart[index] = static_cast<uint32>(slash + 1);
			if (depth <= chain.size() && chain[depth - 1] != kNone
				&& pathAt(chain[depth - 1]) == path.substr(0, slash))
				parent[index] = chain[depth - 1];
		}
		chain.resize(depth, kNone);
		chain.push_back(index);
		if (parent[index] == kNone)
			roots.push_back(index);
	}
	// Each folder's entries, in one array, sorted by name.
	std::vector<uint32> start(count + 1, 0);
	for (uint32 index = 0; index < count; index++) {
		if (parent[index] != kNone)
			start[parent[index] + 1]++;
	}
	for (uint32 index = 0; index < count; index++)
		start[index + 1] += start[index];
	std::vector<uint32> children(start[count]);
	{
		std::vector<uint32> filled(start.begin(), start.end() - 1);
		for (uint32 index = 0; index < count; index++) {
			if (parent[index] != kNone)
				children[filled[parent[index]]++] = index;
		}
	}
	auto nameAt = [&](uint32 index) { return pathAt(index).substr(nameStart[index]); };
	for (uint32 folder = 0; folder < count; folder++) {
		auto first = children.begin() + start[folder];
		auto last = children.begin() + start[folder + 1];
		if (last - first < 2)
			continue;
		std::sort(first, last, [&](uint32 a, uint32 b) { return nameAt(a) < nameAt(b); });
		for (auto at = first + 1; at != last; ++at) {
			if (nameAt(*(at - 1)) == nameAt(*at))
				return false;
		}
	}
	std::sort(roots.begin(), roots.end(),
		[&](uint32 a, uint32 b) { return ComparePaths(pathAt(a), pathAt(b)) < 0; });
	// Each root with all below it, in order; each after all of the one
	// before.
	std::vector<uint32> sorted;
	sorted.reserve(count);
	std::vector<std::pair<uint32, uint32>> stack;
	for (uint32 root : roots) {
		if (!sorted.empty() && ComparePaths(pathAt(sorted.back()), pathAt(root)) >= 0)
			return false;
		sorted.push_back(root);
		stack.push_back({root, start[root]});
		while (!stack.empty()) {
			auto& [folder, next] = stack.back();
			if (next == start[folder + 1]) {
				stack.pop_back();
				continue;
			}
			uint32 child = children[next++];
			sorted.push_back(child);
			if (start[child] != start[child + 1])
				stack.push_back({child, start[child]});
		}
	}
	std::vector<uint32> offsets(count);
	for (uint32 index = 0; index < count; index++)
		offsets[index] = fOrder[sorted[index]];
	fOrder = std::move(offsets);
	return true;
}

// #pragma mark - BatchSink

void BatchSink::Take(std::string_view path, const SnapshotEntry& data, std::string_view target)
{
	if (batches.empty() || batches.back().Bytes() >= fBatchBytes) {
		batches.emplace_back();
		batches.back().Reset(fBatchBytes + fBatchBytes / 8);
	}
	batches.back().Add(path, data, target);
}

void BatchSink::Sort()
{
	for (RecordBatch& batch : batches)
		batch.Sort();
}

// #pragma mark - EntryRuns

class EntryRuns::Source {
public:
	virtual ~Source() = default;
	// Makes the next entry the current one; false after the last.
	virtual bool Advance() = 0;

	SideEntry current;
};

class EntryRuns::HeldSource : public Source {
public:
	explicit HeldSource(const RecordBatch& batch) :
		fBatch(batch)
	{
	}

	bool Advance() override
	{
		if (fNext >= fBatch.Count())
			return false;
		current = fBatch.At(fNext++);
		return true;
	}

private:
	const RecordBatch& fBatch;
	size_t fNext = 0;
};

// A run in the file, read a piece at a time: each record its length, then
// how much of its path it shares with the one before, the rest of the path,
// its members and its target.
class EntryRuns::FileSource : public Source {
public:
	FileSource(BPrivate::SpillFile& file, uint64 start, uint64 end, std::string& problem) :
		fFile(file),
		fAt(start),
		fEnd(end),
		fProblem(problem)
	{
		fBuffer.resize(static_cast<size_t>(std::min<uint64>(kReadPiece, end - start)));
	}

	bool Advance() override
	{
		if (!Ensure(10))
			return false;
		const char* at = fBuffer.data() + fBegin;
		const char* end = fBuffer.data() + fFilled;
		uint64 length;
		if (!GetNumber(at, end, &length))
			return Fail();
		size_t head = static_cast<size_t>(at - (fBuffer.data() + fBegin));
		if (!Ensure(head + length) || fFilled - fBegin < head + length)
			return Fail();
		at = fBuffer.data() + fBegin + head;
		end = at + length;
		fBegin += head + static_cast<size_t>(length);
		uint64 shared;
		uint64 rest;
		if (!GetNumber(at, end, &shared) || !GetNumber(at, end, &rest) || shared > fPath.size()
			|| rest > static_cast<uint64>(end - at))
			return Fail();
		fPath.resize(static_cast<size_t>(shared));
		fPath.append(at, static_cast<size_t>(rest));
		at += rest;
		if (end - at < 3)
			return Fail();
		fEntry = SnapshotEntry();
		fEntry.type = static_cast<EntryKind>(*at++);
		fEntry.flags = static_cast<uint8>(*at++);
		fEntry.sizeUnit = static_cast<SizeUnit>(*at++);
		uint64 depth;
		uint64 nanoseconds;
		if (!GetNumber(at, end, &depth) || !GetNumber(at, end, &nanoseconds)
			|| !GetSigned(at, end, &fEntry.size) || !GetSigned(at, end, &fEntry.modificationTime)
			|| !GetNumber(at, end, &fEntry.device) || !GetNumber(at, end, &fEntry.inode)
			|| !GetSigned(at, end, &fEntry.birthTime))
			return Fail();
		fEntry.depth = static_cast<uint32>(depth);
		fEntry.modificationNanoseconds = static_cast<uint32>(nanoseconds);
		fEntry.nameLength = static_cast<uint32>(fPath.size());
		fTarget.clear();
		if (fEntry.Has(SnapshotEntry::kHasTarget)) {
			uint64 targetLength;
			if (!GetNumber(at, end, &targetLength) || targetLength > static_cast<uint64>(end - at))
				return Fail();
			fTarget.assign(at, static_cast<size_t>(targetLength));
			fEntry.targetLength = static_cast<uint32>(targetLength);
		}
		current.path = fPath;
		current.target = fTarget;
		current.data = &fEntry;
		return true;
	}

	static void Put(std::string& out, std::string_view previous, const SideEntry& entry,
		std::string& scratch)
	{
		const SnapshotEntry& data = *entry.data;
		size_t shared = 0;
		size_t common = std::min(previous.size(), entry.path.size());
		while (shared < common && previous[shared] == entry.path[shared])
			shared++;
		scratch.clear();
		PutNumber(scratch, shared);
		PutNumber(scratch, entry.path.size() - shared);
		scratch.append(entry.path.substr(shared));
		scratch += static_cast<char>(data.type);
		scratch += static_cast<char>(data.flags);
		scratch += static_cast<char>(data.sizeUnit);
		PutNumber(scratch, data.depth);
		PutNumber(scratch, data.modificationNanoseconds);
		PutSigned(scratch, data.size);
		PutSigned(scratch, data.modificationTime);
		PutNumber(scratch, data.device);
		PutNumber(scratch, data.inode);
		PutSigned(scratch, data.birthTime);
		if (data.Has(SnapshotEntry::kHasTarget)) {
			PutNumber(scratch, entry.target.size());
			scratch.append(entry.target);
		}
		PutNumber(out, scratch.size());
		out += scratch;
	}

private:
	// At least `count` bytes from fBegin on, or what is left of the run.
	bool Ensure(size_t count)
	{
		if (fFilled - fBegin >= count)
			return true;
		if (fBegin == fFilled && fAt == fEnd)
			return false;
		memmove(fBuffer.data(), fBuffer.data() + fBegin, fFilled - fBegin);
		fFilled -= fBegin;
		fBegin = 0;
		if (fBuffer.size() < count)
			fBuffer.resize(count);
		while (fFilled < count && fAt < fEnd) {
			size_t wanted =
				static_cast<size_t>(std::min<uint64>(fBuffer.size() - fFilled, fEnd - fAt));
			ssize_t read = fFile.ReadAt(fBuffer.data() + fFilled, wanted, static_cast<off_t>(fAt));
			if (read <= 0) {
				if (fProblem.empty()) {
					fProblem = "cannot read back its sorted entries: "
						+ std::string(
							status_text(read < 0 ? static_cast<status_t>(read) : B_IO_ERROR));
				}
				fAt = fEnd;
				fFilled = fBegin = 0;
				return false;
			}
			fFilled += static_cast<size_t>(read);
			fAt += static_cast<uint64>(read);
		}
		return fFilled > 0;
	}

	bool Fail()
	{
		if (fProblem.empty())
			fProblem =
				"cannot read back its sorted entries: " + std::string(status_text(B_IO_ERROR));
		fAt = fEnd;
		fFilled = fBegin = 0;
		return false;
	}

	BPrivate::SpillFile& fFile;
	uint64 fAt;
	uint64 fEnd;
	std::string& fProblem;
	std::vector<char> fBuffer;
	size_t fBegin = 0;
	size_t fFilled = 0;
	std::string fPath;
	std::string fTarget;
	SnapshotEntry fEntry;
};

size_t EntryRuns::DefaultRunBytes()
{
	return static_cast<size_t>(BytesFromEnvironment("FOLDTALLY_DIFF_RUN_BYTES", kDefaultRunBytes));
}

EntryRuns::EntryRuns(size_t runBytes) :
	fRunBytes(runBytes),
	fBatchBytes(std::clamp<size_t>(runBytes / 4, 1, kMostBatchBytes))
{
}

EntryRuns::~EntryRuns() = default;

void EntryRuns::Take(std::string_view path, const SnapshotEntry& data, std::string_view target)
{
	if (fCurrent.Count() == 0)
		fCurrent = SpareBatch();
	fCurrent.Add(path, data, target);
	if (fCurrent.Bytes() >= fBatchBytes)
		HoldCurrent();
}

// The batch being filled, sorted, joins those held.
void EntryRuns::HoldCurrent()
{
	fCurrent.Sort();
	Hold(std::move(fCurrent));
	fCurrent = RecordBatch();
}

void EntryRuns::TakeBatches(std::vector<RecordBatch>&& batches)
{
	if (fCurrent.Count() > 0)
		HoldCurrent();
	for (RecordBatch& batch : batches)
		Hold(std::move(batch));
	batches.clear();
}

void EntryRuns::Hold(RecordBatch&& batch)
{
	for (OddName& odd : batch.odd)
		fOdd.push_back(std::move(odd));
	batch.odd.clear();
	fHeldBytes += batch.Bytes();
	fHeld.push_back(std::move(batch));
	if (fHeldBytes < fRunBytes)
		return;
	WritePending();
	fPending = std::move(fHeld);
	fHeld.clear();
	fHeldBytes = 0;
}

void EntryRuns::WritePending()
{
	if (fPending.empty())
		return;
	if (fStatus == B_OK)
		fStatus = Spill(fPending);
	for (RecordBatch& batch : fPending) {
		if (fSpare.size() < kSpareBatches)
			fSpare.push_back(std::move(batch));
	}
	fPending.clear();
}

RecordBatch EntryRuns::SpareBatch()
{
	RecordBatch batch;
	if (!fSpare.empty()) {
		batch = std::move(fSpare.back());
		fSpare.pop_back();
	}
	batch.Reset(fBatchBytes + fBatchBytes / 8);
	return batch;
}

// Each batch becomes a run of the file, its paths each written as what it
// adds to the one before.
status_t EntryRuns::Spill(const std::vector<RecordBatch>& batches)
{
	if (fFile == nullptr) {
		fFile = std::make_unique<BPrivate::SpillFile>();
		if (status_t status = fFile->Open(); status != B_OK)
			return status;
	}
	std::string out;
	std::string scratch;
	for (const RecordBatch& batch : batches) {
		uint64 start = fFileSize;
		std::string_view previous;
		for (size_t index = 0; index < batch.Count(); index++) {
			SideEntry entry = batch.At(index);
			FileSource::Put(out, previous, entry, scratch);
			previous = entry.path;
			if (out.size() >= kWritePiece) {
				if (status_t status = fFile->Write(out.data(), out.size()); status != B_OK)
					return status;
				fFileSize += out.size();
				out.clear();
			}
		}
		if (!out.empty()) {
			if (status_t status = fFile->Write(out.data(), out.size()); status != B_OK)
				return status;
			fFileSize += out.size();
			out.clear();
		}
		fRuns.push_back({start, fFileSize});
	}
	return B_OK;
}

void EntryRuns::Clear()
{
	fCurrent = RecordBatch();
	fHeld.clear();
	fHeldBytes = 0;
	fPending.clear();
	fSpare.clear();
	fRuns.clear();
	fFile.reset();
	fFileSize = 0;
	fOdd.clear();
	fSources.clear();
	fHeap.clear();
	fStarted = false;
	fLast = nullptr;
}

status_t EntryRuns::Finish()
{
	if (fCurrent.Count() > 0)
		HoldCurrent();
	WritePending();
	fSpare.clear();
	if (fStatus != B_OK) {
		fProblem = "cannot put its entries aside in a file to sort them: "
			+ std::string(status_text(fStatus));
	}
	return fStatus;
}

bool EntryRuns::Less(const Source* a, const Source* b) const
{
	return ComparePaths(a->current.path, b->current.path) < 0;
}

void EntryRuns::SiftDown(size_t at)
{
	size_t count = fHeap.size();
	while (true) {
		size_t least = at;
		size_t left = 2 * at + 1;
		size_t right = left + 1;
		if (left < count && Less(fHeap[left], fHeap[least]))
			least = left;
		if (right < count && Less(fHeap[right], fHeap[least]))
			least = right;
		if (least == at)
			return;
		std::swap(fHeap[at], fHeap[least]);
		at = least;
	}
}

void EntryRuns::Restart()
{
	fSources.clear();
	fHeap.clear();
	fLast = nullptr;
	fPrevious.clear();
	fAny = false;
	fRepeated.clear();
	fWithoutFolder.clear();
	fReadProblem.clear();
	if (fStatus == B_OK)
		fProblem.clear();
	for (auto [start, end] : fRuns)
		fSources.push_back(std::make_unique<FileSource>(*fFile, start, end, fReadProblem));
	for (const RecordBatch& batch : fHeld)
		fSources.push_back(std::make_unique<HeldSource>(batch));
	for (const std::unique_ptr<Source>& source : fSources) {
		if (source->Advance())
			fHeap.push_back(source.get());
	}
	for (size_t at = fHeap.size() / 2; at-- > 0;)
		SiftDown(at);
	fStarted = true;
}

bool EntryRuns::Next(SideEntry* entry)
{
	if (!fStarted)
		Restart();
	if (fLast != nullptr) {
		if (!fLast->Advance()) {
			fHeap[0] = fHeap.back();
			fHeap.pop_back();
		}
		if (!fHeap.empty())
			SiftDown(0);
		fLast = nullptr;
	}
	if (fHeap.empty()) {
		if (fStatus != B_OK)
			return false;
		if (!fReadProblem.empty())
			fProblem = fReadProblem;
		else if (!fRepeated.empty())
			fProblem = "not a listing: " + QuotedForMessage(fRepeated) + " is listed twice";
		else if (!fWithoutFolder.empty()) {
			fProblem = "not a listing: the folder " + QuotedForMessage(fWithoutFolder)
				+ " is not listed, only what it holds";
		}
		return false;
	}
	fLast = fHeap[0];
	*entry = fLast->current;
	Check(entry->path);
	return true;
}

// In the tree's order a path comes right after the one before when it is
// there twice, and its folder is the path before or one of that path's
// folders.
void EntryRuns::Check(std::string_view path)
{
	if (fAny && path == fPrevious) {
		if (fRepeated.empty())
			fRepeated.assign(path);
	} else if (fWithoutFolder.empty()) {
		std::string_view previous = fAny ? std::string_view(fPrevious) : std::string_view();
		auto listed = [&](std::string_view folder) {
			return previous.starts_with(folder)
				&& (previous.size() == folder.size() || previous[folder.size()] == '/');
		};
		size_t slash = path.rfind('/');
		if (slash != std::string_view::npos && !listed(path.substr(0, slash))) {
			// The first folder on its way that the path before is not in.
			for (size_t end = path.find('/'); end != std::string_view::npos;
				 end = path.find('/', end + 1)) {
				if (!listed(path.substr(0, end))) {
					fWithoutFolder.assign(path.substr(0, end));
					break;
				}
			}
		}
	}
	fPrevious.assign(path);
	fAny = true;
}
