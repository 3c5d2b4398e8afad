#include "RecordArena.h"

#include <MemoryBlock.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The blocks of a space start on this boundary (that of a table of pages,
// and of a large page) and are multiples of it.
constexpr size_t kSpaceBoundary = 2 * 1024 * 1024;
// Address space enough for the records of a tree of many millions of
// entries; only what is written takes memory.
constexpr size_t kSpaceSize = size_t(64) * 1024 * 1024 * 1024;

// Without a space, the first block of an arena is small, so that the many
// threads of a walk of a small tree take little address space; each next
// one is twice as large, up to the largest, so that a large tree takes few.
constexpr size_t kFirstBlockSize = 256 * 1024;
constexpr size_t kLargestBlockSize = 8 * 1024 * 1024;

// A block's own header, before its records, when it came from the system
// alone.
constexpr size_t kHeaderSize = 16;

} // namespace

RecordSpace::RecordSpace() :
	fStart(static_cast<char*>(BPrivate::ReserveMemoryBlock(kSpaceSize, kSpaceBoundary))),
	fSize(fStart != nullptr ? kSpaceSize : 0)
{
}

RecordSpace::~RecordSpace()
{
	BPrivate::FreeMemoryBlock(fStart, fSize);
}

void RecordSpace::Count(size_t bytes)
{
	if (fLimit <= 0)
		return;
	int64 counted = fCounted.fetch_add(static_cast<int64>(bytes)) + static_cast<int64>(bytes);
	if (counted > fLimit) {
		fLimitReached.store(true);
		throw RecordLimitReached();
	}
}

void* RecordSpace::Take(size_t size, size_t* taken)
{
	if (fStart == nullptr || size > fSize)
		return nullptr;
	size = (size + kSpaceBoundary - 1) / kSpaceBoundary * kSpaceBoundary;
	size_t at = fTaken.fetch_add(size, std::memory_order_relaxed);
	if (at > fSize - size) {
		// Used up: the next take fails as this one did.
		return nullptr;
	}
	*taken = size;
	return fStart + at;
}

struct RecordArena::Block {
	Block* previous;
	size_t size;
};

RecordArena RecordArena::OnHeap(size_t firstBlockSize)
{
	RecordArena arena;
	arena.fOnHeap = true;
	arena.fNextBlockSize = std::max<size_t>(firstBlockSize, 256);
	return arena;
}

RecordArena::RecordArena(RecordArena&& other) noexcept :
	fSpace(other.fSpace),
	fBlocks(other.fBlocks),
	fNext(other.fNext),
	fEnd(other.fEnd),
	fRunStart(other.fRunStart),
	fNextBlockSize(other.fNextBlockSize),
	fBytesTaken(other.fBytesTaken),
	fOnHeap(other.fOnHeap),
	fAdopted(std::move(other.fAdopted))
{
	other.fBlocks = nullptr;
	other.fNext = other.fEnd = other.fRunStart = nullptr;
}

RecordArena::~RecordArena()
{
	while (fBlocks != nullptr) {
		Block* previous = fBlocks->previous;
		if (fOnHeap)
			free(fBlocks);
		else
			BPrivate::FreeMemoryBlock(fBlocks, fBlocks->size);
		fBlocks = previous;
	}
}

// A block of at least `size` bytes for records: from the space while it
// lasts, else from the system, kept in the list of blocks to give back.
char* RecordArena::TakeBlock(size_t size, size_t* taken)
{
	if (fSpace != nullptr) {
		fSpace->Count(size);
		if (void* block = fSpace->Take(size, taken)) {
			return static_cast<char*>(block);
		}
	}
	if (size > SIZE_MAX - kHeaderSize)
		throw std::bad_alloc();
	void* memory =
		fOnHeap ? calloc(1, kHeaderSize + size) : BPrivate::AllocateMemoryBlock(kHeaderSize + size);
	if (memory == nullptr)
		throw std::bad_alloc();
	static_assert(sizeof(Block) <= kHeaderSize);
	auto* block = static_cast<Block*>(memory);
	block->previous = fBlocks;
	block->size = kHeaderSize + size;
	fBlocks = block;
	fBytesTaken += kHeaderSize + size;
	*taken = size;
	return static_cast<char*>(memory) + kHeaderSize;
}

// Starts a block for `size` bytes: a block of their own for a large run (a
// large folder's names), so that the block being filled keeps its room;
// else the next block of the arena.
void* RecordArena::AllocateInNewBlock(size_t size)
{
	if (fNextBlockSize == 0)
		fNextBlockSize = fSpace != nullptr ? kSpaceBoundary : kFirstBlockSize;
	size_t taken = 0;
	// On the heap, the blocks are made to the measure of one folder's
	// records: a run of them takes a block of its own only beyond it.
	if (size > (fOnHeap ? fNextBlockSize : fNextBlockSize / 4))
		return TakeBlock(size, &taken);
	char* start = TakeBlock(fNextBlockSize, &taken);
	fNextBlockSize = std::min(fNextBlockSize * 2, kLargestBlockSize);
	if (start != fEnd || fRunStart == nullptr)
		fRunStart = start;
	fNext = start + size;
	fEnd = start + taken;
	return start;
}

void RecordArena::Adopt(std::vector<char>&& buffer)
{
	fBytesTaken += buffer.capacity();
	fAdopted.push_back(std::move(buffer));
}

bool RecordArena::ReleaseTo(const char* mark)
{
	if (mark == nullptr || fRunStart == nullptr || mark < fRunStart || mark > fNext)
		return false;
	char* start = fRunStart + (mark - fRunStart);
	memset(start, 0, static_cast<size_t>(fNext - start));
	fNext = start;
	return true;
}
