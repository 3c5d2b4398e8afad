#ifndef FOLDTALLY_RECORD_ARENA_H
#define FOLDTALLY_RECORD_ARENA_H

// Memory for the records of one walk: taken in large blocks, handed out in
// order, and given back all at once when the walk's records go. Each thread
// of a walk has its own arena, used by that thread alone while the walk
// runs, so that making a record takes neither a lock nor a call of the C
// library; nothing in it is freed alone, and nothing in it needs a
// destructor.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <type_traits>
#include <vector>

#include <SupportDefs.h>

// The address space that the arenas of one walk take their blocks from:
// reserved at once, its memory made only as it is written, and given back
// in one call, which spares a call (and a flush of every processor's view
// of the memory) for each block, at the start and at the end. Each block of
// it starts on a boundary of 2 MiB, so that no two threads' blocks share a
// table of pages, whose lock each page fault takes.
class RecordSpace {
public:
	RecordSpace();
	RecordSpace(const RecordSpace&) = delete;
	RecordSpace& operator=(const RecordSpace&) = delete;
	~RecordSpace();

	// A block of at least `size` bytes, or null when the space is used up
	// or could not be reserved. Safe from any thread.
	void* Take(size_t size, size_t* taken);

	// The records of the arenas that take their blocks here may take at most
	// `bytes` in all (their blocks, from the space or not, and what Count
	// is told); beyond, a block more fails with RecordLimitReached.
	void SetLimit(int64 bytes) { fLimit = bytes; }
	// Counts `bytes` more against the limit; throws RecordLimitReached
	// beyond it. Safe from any thread.
	void Count(size_t bytes);
	bool LimitReached() const { return fLimitReached.load(); }

private:
	char* fStart = nullptr;
	size_t fSize = 0;
	std::atomic<size_t> fTaken {0};
	int64 fLimit = 0;
	std::atomic<int64> fCounted {0};
	std::atomic<bool> fLimitReached {false};
};

// What a block more of records throws when their space's limit is reached
// (a want of memory, told from the system's own by the space).
struct RecordLimitReached : std::bad_alloc {
	const char* what() const noexcept override { return "record limit reached"; }
};

class RecordArena {
public:
	// Blocks come from `space` while it lasts (it must outlive the arena),
	// else from the system one by one.
	explicit RecordArena(RecordSpace* space = nullptr) :
		fSpace(space)
	{
	}
	// An arena for a few records, whose blocks come from the C library's
	// heap, the first of `firstBlockSize` bytes: for the records of one
	// folder, given back as soon as they are written.
	static RecordArena OnHeap(size_t firstBlockSize);
	RecordArena(RecordArena&& other) noexcept;
	RecordArena(const RecordArena&) = delete;
	RecordArena& operator=(const RecordArena&) = delete;
	RecordArena& operator=(RecordArena&&) = delete;
	~RecordArena();

	// `size` bytes at a multiple of `alignment` (a power of two, at most
	// 16), zeroed; throws std::bad_alloc when there is no memory.
	void* Allocate(size_t size, size_t alignment)
	{
		uintptr_t at = (reinterpret_cast<uintptr_t>(fNext) + alignment - 1) & ~(alignment - 1);
		if (fNext == nullptr || size > static_cast<size_t>(fEnd - reinterpret_cast<char*>(at)))
			return AllocateInNewBlock(size);
		fNext = reinterpret_cast<char*>(at) + size;
		return reinterpret_cast<void*>(at);
	}
	template <typename T>
	T* AllocateArray(size_t count)
	{
		static_assert(std::is_trivially_destructible_v<T> && alignof(T) <= 16);
		if (count > SIZE_MAX / sizeof(T))
			throw std::bad_alloc();
		return static_cast<T*>(Allocate(count * sizeof(T), alignof(T)));
	}
	template <typename T>
	T* Make()
	{
		return new (AllocateArray<T>(1)) T();
	}

	// Where the arena stands: what it hands out next lies from there on.
	const char* Mark() const { return fNext; }
	// Takes back everything handed out since `mark` (none of it may be used
	// again), zeroed, to hand out anew, when all of it lies in one run of
	// blocks taken one after the other; true when it did.
	bool ReleaseTo(const char* mark);
	// The bytes of the blocks it took, and of the buffers it adopted.
	size_t BytesTaken() const { return fBytesTaken; }
	// Keeps `buffer` (a large folder's names, as read) until the arena goes.
	void Adopt(std::vector<char>&& buffer);

private:
	struct Block;

	void* AllocateInNewBlock(size_t size);
	char* TakeBlock(size_t size, size_t* taken);

	RecordSpace* fSpace = nullptr;
	// The blocks taken from the system one by one, to give back.
	Block* fBlocks = nullptr;
	// Where the current block's free room starts and ends.
	char* fNext = nullptr;
	char* fEnd = nullptr;
	// Where the run of blocks that ends with the current one starts: each
	// taken right after the one before, their room one stretch.
	char* fRunStart = nullptr;
	size_t fNextBlockSize = 0;
	size_t fBytesTaken = 0;
	bool fOnHeap = false;
	std::vector<std::vector<char>> fAdopted;
};

// A run of records in an arena: made at the size it will have (Reserve,
// then emplace_back up to it), or grown by Append, which leaves the old run
// to the arena. Trivially destructible, as its records are: the arena's
// blocks go as a whole.
template <typename T>
class RecordArray {
	static_assert(std::is_trivially_destructible_v<T>);

public:
	using value_type = T;
	using iterator = T*;
	using const_iterator = const T*;
	using reverse_iterator = std::reverse_iterator<T*>;
	using const_reverse_iterator = std::reverse_iterator<const T*>;

	// Room for `capacity` records; the array holds none after.
	void Reserve(RecordArena& arena, size_t capacity)
	{
		fSize = 0;
		fCapacity = 0;
		fData = nullptr;
		if (capacity == 0)
			return;
		if (capacity > UINT32_MAX)
			throw std::bad_alloc();
		fData = arena.AllocateArray<T>(capacity);
		fCapacity = static_cast<uint32>(capacity);
	}
	// The records first to first + count, copied into room from `arena`.
	void Assign(RecordArena& arena, const T* first, size_t count)
	{
		Reserve(arena, count);
		for (size_t i = 0; i < count; i++)
			fData[i] = first[i];
		fSize = static_cast<uint32>(count);
	}
	// The `count` records at `records`, which live elsewhere for as long as
	// the array shows them.
	void Refer(T* records, size_t count)
	{
		if (count > UINT32_MAX)
			throw std::bad_alloc();
		fData = records;
		fSize = static_cast<uint32>(count);
		fCapacity = static_cast<uint32>(count);
	}
	// Room that lives elsewhere, as long as the array points at it.
	void UseRoom(T* room, size_t capacity)
	{
		fData = room;
		fSize = 0;
		fCapacity = static_cast<uint32>(capacity);
	}
	// A record more, within the room reserved.
	T& emplace_back() { return *new (fData + fSize++) T(); }
	// A record more; the room doubles from `arena` when it is full.
	void Append(RecordArena& arena, const T& value)
	{
		if (fSize == fCapacity) {
			size_t capacity = fCapacity == 0 ? 4 : size_t(fCapacity) * 2;
			if (capacity > UINT32_MAX)
				throw std::bad_alloc();
			T* room = arena.AllocateArray<T>(capacity);
			for (uint32 i = 0; i < fSize; i++)
				room[i] = fData[i];
			fData = room;
			fCapacity = static_cast<uint32>(capacity);
		}
		fData[fSize++] = value;
	}

	T* data() { return fData; }
	const T* data() const { return fData; }
	size_t size() const { return fSize; }
	bool empty() const { return fSize == 0; }
	T& operator[](size_t index) { return fData[index]; }
	const T& operator[](size_t index) const { return fData[index]; }
	T& back() { return fData[fSize - 1]; }
	const T& back() const { return fData[fSize - 1]; }
	T* begin() { return fData; }
	T* end() { return fData + fSize; }
	const T* begin() const { return fData; }
	const T* end() const { return fData + fSize; }
	reverse_iterator rbegin() { return reverse_iterator(end()); }
	reverse_iterator rend() { return reverse_iterator(begin()); }
	const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
	const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

private:
	T* fData = nullptr;
	uint32 fSize = 0;
	uint32 fCapacity = 0;
};

#endif
