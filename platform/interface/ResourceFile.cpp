/*
 * Loads the resources that follow an application's ELF image and looks them up by type and name.
 * SetTo() has ReadBlock() find where the image ends and read the rest of the file, then parses
 * those bytes into the list that Find() searches.
 */
#include "ResourceFile.h"

#include <File.h>

#include "ElfImage.h"
#include "ResourceBlock.h"

namespace BPrivate {

namespace {

// Resources are icons and a few short texts; a block far larger than this
// is taken for foreign data rather than read into memory.
constexpr uint64 kMaximumBlockSize = 16 * 1024 * 1024;

status_t ReadBlock(BFile* file, std::vector<uint8>* block)
{
	off_t fileSize = 0;
	status_t status = file->GetSize(&fileSize);
	if (status != B_OK)
		return status;
	const auto readAt = [file](uint64 offset, void* buffer, size_t size) {
		// A short read counts as a failure, just as an error does.
		return file->ReadAt(static_cast<off_t>(offset), buffer, size) == static_cast<ssize_t>(size);
	};
	ElfImageLayout layout;
	status = GetElfImageLayout(readAt, &layout);
	if (status != B_OK)
		return status;
	const uint64 offset = layout.ResourcesOffset();
	// Tested before the subtraction below, which would wrap round in unsigned arithmetic. With an
	// offset of 5000, a file of 5000 bytes has no resources and one of 5200 has a block of 200.
	if (static_cast<uint64>(fileSize) <= offset) {
		block->clear();
		return B_OK;
	}
	const uint64 size = static_cast<uint64>(fileSize) - offset;
	if (size > kMaximumBlockSize)
		return B_BAD_VALUE;
	block->resize(size);
	if (!readAt(offset, block->data(), block->size()))
		return B_IO_ERROR;
	return B_OK;
}

} // namespace

status_t ResourceFile::SetTo(BFile* file)
{
	// Cleared first, so that a failed call leaves no resources from an earlier file; pointers from
	// Find() end here too.
	fResources.clear();
	if (file == nullptr)
		return fStatus = B_BAD_VALUE;
	fStatus = file->InitCheck();
	if (fStatus != B_OK)
		return fStatus;
	std::vector<uint8> block;
	fStatus = ReadBlock(file, &block);
	if (fStatus == B_OK && !block.empty())
		fStatus = ParseResourceBlock(block.data(), block.size(), &fResources);
	return fStatus;
}

const Resource* ResourceFile::Find(type_code type, const char* name) const
{
	for (const Resource& resource : fResources) {
		if (resource.type == type && resource.name == name)
			return &resource;
	}
	return nullptr;
}

} // namespace BPrivate
