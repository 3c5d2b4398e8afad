// Memory that runs out part way through a listing: the job fails with its
// reason and leaves no partial listing, instead of ending the program.
//
// This test program replaces the allocation functions, so that a test can
// make large allocations fail: the C++ library and every library of the
// process then allocate through them.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "FixtureTree.h"
#include "ListingCalls.h"

using namespace fixture;

namespace {

// Allocations of at least this many bytes fail while it is not 0.
std::atomic<size_t> sFailFrom {0};

void* Allocate(size_t size)
{
	size_t limit = sFailFrom.load(std::memory_order_relaxed);
	if (limit != 0 && size >= limit)
		return nullptr;
	return std::malloc(size != 0 ? size : 1);
}

class FailingLargeAllocations {
public:
	explicit FailingLargeAllocations(size_t from) { sFailFrom = from; }
	~FailingLargeAllocations() { sFailFrom = 0; }
};

} // namespace

void* operator new(size_t size)
{
	if (void* memory = Allocate(size))
		return memory;
	throw std::bad_alloc();
}

void* operator new[](size_t size)
{
	return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
	return Allocate(size);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
	return Allocate(size);
}

// The allocations above come from malloc, so free is their match; the
// compiler cannot see that through the replaced operator new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete(void* memory) noexcept
{
	std::free(memory);
}

void operator delete[](void* memory) noexcept
{
	std::free(memory);
}

void operator delete(void* memory, size_t) noexcept
{
	std::free(memory);
}

void operator delete[](void* memory, size_t) noexcept
{
	std::free(memory);
}

TEST(WriteListing, MemoryRunningOutFailsTheJobAndLeavesNoFile)
{
	TempDir root;
	MakeDir(root / "many");
	// Names of 200 bytes: the folder's names alone take a megabyte.
	for (int i = 0; i < 5000; i++)
		WriteFile(root / "many/" + std::string(190, 'n') + std::to_string(100000 + i));
	TempDir out;
	std::string created = out / "new.txt";
	std::string existing = out / "old.txt";
	WriteFile(existing, "an older listing");

	BEntry entry(root.Path().c_str());
	for (const std::string& output : {created, existing}) {
		SCOPED_TRACE(output);
		status_t status;
		{
			FailingLargeAllocations failing(512 * 1024);
			status = WriteListing(entry, output.c_str(), Options(true, false, true, true, true));
		}
		EXPECT_EQ(status, B_NO_MEMORY);
		if (output == created)
			EXPECT_FALSE(Exists(output));
		else
			EXPECT_EQ(ReadFile(output), "an older listing");
	}
	// With memory enough, the same listing is written.
	ASSERT_EQ(WriteListing(entry, created.c_str(), Options(true, false, true)), B_OK);
	EXPECT_EQ(SplitLines(ReadFile(created)).size(), 5001u);
}
