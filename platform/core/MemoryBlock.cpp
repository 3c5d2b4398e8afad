#include <MemoryBlock.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace BPrivate {

namespace {

size_t PageSize()
{
	static const size_t sPageSize = [] {
		long size = sysconf(_SC_PAGESIZE);
		return size > 0 ? static_cast<size_t>(size) : size_t(4096);
	}();
	return sPageSize;
}

size_t WholePages(size_t size)
{
	size_t page = PageSize();
	return (size + page - 1) / page * page;
}

void* Map(size_t size, int flags)
{
	if (size == 0 || size > SIZE_MAX / 4)
		return nullptr;
	void* block =
		mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
	return block == MAP_FAILED ? nullptr : block;
}

} // namespace

void* AllocateMemoryBlock(size_t size)
{
	return Map(WholePages(size), 0);
}

void* ReserveMemoryBlock(size_t size, size_t alignment)
{
	size = WholePages(size);
	if (alignment < PageSize() || (alignment & (alignment - 1)) != 0 || size > SIZE_MAX / 4)
		return nullptr;
	// More than asked for, so that an aligned start lies inside; the ends
	// beyond go back at once.
	char* space = static_cast<char*>(Map(size + alignment, MAP_NORESERVE));
	if (space == nullptr)
		return nullptr;
	uintptr_t start = (reinterpret_cast<uintptr_t>(space) + alignment - 1) & ~(alignment - 1);
	char* block = reinterpret_cast<char*>(start);
	if (block > space)
		munmap(space, static_cast<size_t>(block - space));
	char* end = space + size + alignment;
	if (block + size < end)
		munmap(block + size, static_cast<size_t>(end - (block + size)));
	// Small pages, where the system would otherwise choose large ones: a
	// block handed out in parts, each written a little, would take 2 MiB
	// for each. (Large pages asked for the blocks of a large tree measured
	// from 0.94 to 1.1 times the time of small ones on one core, as the
	// system had them free or had to make them: not taken.)
	madvise(block, size, MADV_NOHUGEPAGE);
	return block;
}

void FreeMemoryBlock(void* block, size_t size)
{
	if (block != nullptr)
		munmap(block, WholePages(size));
}

} // namespace BPrivate
