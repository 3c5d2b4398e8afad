#include <MemoryBlock.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace BPrivate {

namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;
#endif

// Once the kernel said it does not know MADV_POPULATE_WRITE, it is not
// asked again.
std::atomic<bool> sPreparingFails {false};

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

} // namespace

void* AllocateMemoryBlock(size_t size)
{
	if (size == 0 || size > SIZE_MAX / 2)
		return nullptr;
	void* block =
		mmap(nullptr, WholePages(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	return block == MAP_FAILED ? nullptr : block;
}

void FreeMemoryBlock(void* block, size_t size)
{
	if (block != nullptr)
		munmap(block, WholePages(size));
}

bool PrepareMemoryBlock(void* start, size_t size)
{
	if (sPreparingFails.load(std::memory_order_relaxed))
		return false;
	// Whole pages only: the call refuses a start inside a page.
	uintptr_t page = PageSize();
	uintptr_t first = reinterpret_cast<uintptr_t>(start) / page * page;
	uintptr_t end = (reinterpret_cast<uintptr_t>(start) + size + page - 1) / page * page;
	if (madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0)
		return true;
	// EINVAL: a kernel without the call. Anything else (ENOMEM, EINTR)
	// concerns this call only.
	if (errno == EINVAL)
		sPreparingFails.store(true, std::memory_order_relaxed);
	return false;
}

} // namespace BPrivate
