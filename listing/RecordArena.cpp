#include "RecordArena.h"

#include <MemoryBlock.h>

#include <algorithm>

namespace {

// The first block of an arena is small, so that the many threads of a walk
// of a small tree take little; each next one is twice as large, up to the
// largest, so that a large tree takes few.
constexpr size_t kFirstBlockSize = 256 * 1024;
constexpr size_t kLargestBlockSize = 8 * 1024 * 1024;

} // namespace

// A block begins with its header; the records follow.
struct RecordArena::Block {
	Block* previous;
	size_t size;
};

RecordArena::RecordArena(RecordArena&& other) noexcept :
	fBlocks(other.fBlocks),
	fNext(other.fNext),
	fEnd(other.fEnd),
	fPrepared(other.fPrepared),
	fNextBlockSize(other.fNextBlockSize)
{
	other.fBlocks = nullptr;
	other.fNext = other.fEnd = other.fPrepared = nullptr;
	other.fNextBlockSize = 0;
}

RecordArena::~RecordArena()
{
	while (fBlocks != nullptr) {
		Block* previous = fBlocks->previous;
		BPrivate::FreeMemoryBlock(fBlocks, fBlocks->size);
		fBlocks = previous;
	}
}

size_t RecordArena::ReservedBytes() const
{
	size_t bytes = 0;
	for (const Block* block = fBlocks; block != nullptr; block = block->previous)
		bytes += block->size;
	return bytes;
}

// Starts a block for `size` bytes: a block of their own for a large run (a
// large folder's names), so that the block being filled keeps its room;
// else the next block of the arena.
void* RecordArena::AllocateInNewBlock(size_t size)
{
	constexpr size_t kHeader = (sizeof(Block) + 15) / 16 * 16;
	if (fNextBlockSize == 0)
		fNextBlockSize = kFirstBlockSize;
	bool own = size > fNextBlockSize / 4;
	if (size > SIZE_MAX - kHeader)
		throw std::bad_alloc();
	size_t blockSize = own ? kHeader + size : fNextBlockSize;
	void* memory = BPrivate::AllocateMemoryBlock(blockSize);
	if (memory == nullptr)
		throw std::bad_alloc();
	auto* block = static_cast<Block*>(memory);
	block->previous = fBlocks;
	block->size = blockSize;
	fBlocks = block;
	char* start = static_cast<char*>(memory) + kHeader;
	if (own)
		return start;
	fNextBlockSize = std::min(fNextBlockSize * 2, kLargestBlockSize);
	fNext = start + size;
	fEnd = static_cast<char*>(memory) + blockSize;
	fPrepared = fEnd;
	return start;
}

void RecordArena::PrepareUpTo(char* end)
{
	fPrepared = end;
}
