/*
 * Puts a resources block behind the ELF image of a file and checks one already there. Both entry
 * points read the whole file into memory, derive the layout from those bytes and take the block's
 * place from it. AttachResources changes the file only after the layout and any trailing bytes
 * have been accepted.
 */
#include "ElfResources.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "ElfImage.h"
#include "ResourceBlock.h"

using BPrivate::ElfImageLayout;

namespace {

bool ReadWholeFile(const std::filesystem::path& file, std::vector<uint8>* bytes, std::string* error)
{
	std::ifstream stream(file, std::ios::binary);
	if (!stream) {
		*error = "cannot open " + file.string();
		return false;
	}
	bytes->assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
	if (stream.bad()) {
		*error = "cannot read " + file.string();
		return false;
	}
	return true;
}

bool ReadLayout(const std::filesystem::path& file, const std::vector<uint8>& bytes,
	ElfImageLayout* layout, std::string* error)
{
	const auto readAt = [&bytes](uint64 offset, void* buffer, size_t size) {
		// Comparing with the remaining length avoids a sum that could wrap: in 100 bytes, offset
		// 96 with size 8 fails because only 4 remain.
		if (offset > bytes.size() || size > bytes.size() - offset)
			return false;
		memcpy(buffer, bytes.data() + offset, size);
		return true;
	};
	// An image end beyond the file's last byte means a truncated file. Refusing it here also
	// ensures that the cut in AttachResources never lengthens the file.
	if (BPrivate::GetElfImageLayout(readAt, layout) != B_OK || layout->imageEnd > bytes.size()) {
		*error = file.string() + " is not a complete little-endian ELF file";
		return false;
	}
	return true;
}

bool HasMagicAt(const std::vector<uint8>& bytes, uint64 offset)
{
	return offset + 4 <= bytes.size()
		&& BPrivate::ReadLittle32(bytes.data() + offset) == BPrivate::kResourcesMagic;
}

} // namespace

bool AttachResources(const std::filesystem::path& file, const std::vector<uint8>& block,
	std::string* error)
{
	std::vector<uint8> bytes;
	ElfImageLayout layout;
	if (!ReadWholeFile(file, &bytes, error) || !ReadLayout(file, bytes, &layout, error))
		return false;
	const uint64 offset = layout.ResourcesOffset();
	// A file that ends with its image has no resources yet and is accepted; a longer one must show
	// the magic where a block would start.
	if (bytes.size() > layout.imageEnd && !HasMagicAt(bytes, offset)) {
		*error = file.string() + " has unknown data after its ELF image; not replacing them";
		return false;
	}

	// Cut the old block off first, then write the padding and the new block
	// in place, which keeps the file's permissions and identity.
	std::error_code cutError;
	std::filesystem::resize_file(file, layout.imageEnd, cutError);
	// Adding `in` keeps the existing bytes; `out` alone would truncate the image away.
	std::ofstream stream(file, std::ios::binary | std::ios::in | std::ios::out);
	if (cutError || !stream) {
		*error = "cannot rewrite " + file.string();
		return false;
	}
	const std::vector<char> padding(offset - layout.imageEnd, 0);
	stream.seekp(static_cast<std::streamoff>(layout.imageEnd));
	stream.write(padding.data(), static_cast<std::streamsize>(padding.size()));
	stream.write(reinterpret_cast<const char*>(block.data()),
		static_cast<std::streamsize>(block.size()));
	// Closing flushes the buffer, so the check after it also catches a write that fails this late.
	stream.close();
	if (!stream) {
		*error = "cannot write the resources to " + file.string();
		return false;
	}
	return true;
}

bool CheckResources(const std::filesystem::path& file, const std::vector<uint8>* expected,
	std::vector<BPrivate::Resource>* resources, std::string* error)
{
	std::vector<uint8> bytes;
	ElfImageLayout layout;
	if (!ReadWholeFile(file, &bytes, error) || !ReadLayout(file, bytes, &layout, error))
		return false;
	const uint64 offset = layout.ResourcesOffset();
	if (!HasMagicAt(bytes, offset)) {
		*error = file.string() + " carries no resources after its ELF image (stripped?)";
		return false;
	}
	// The magic test has already shown that `offset` lies within the file.
	if (!std::all_of(bytes.begin() + layout.imageEnd, bytes.begin() + offset,
			[](uint8 byte) { return byte == 0; })) {
		*error = file.string() + ": the padding before the resources is not zero";
		return false;
	}
	const uint8* block = bytes.data() + offset;
	const size_t blockSize = bytes.size() - offset;
	if (BPrivate::ParseResourceBlock(block, blockSize, resources) != B_OK) {
		*error = file.string() + ": the resources block is damaged";
		return false;
	}
	// Sizes are compared first because std::equal reads blockSize bytes from `expected`; a null
	// `expected` skips the comparison.
	if (expected != nullptr
		&& (blockSize != expected->size()
			|| !std::equal(block, block + blockSize, expected->begin()))) {
		*error = file.string() + ": the resources differ from their definitions";
		return false;
	}
	return true;
}
