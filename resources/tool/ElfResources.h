#ifndef FOLDTALLY_RESOURCES_ELF_RESOURCES_H
#define FOLDTALLY_RESOURCES_ELF_RESOURCES_H

#include <filesystem>
#include <string>
#include <vector>

#include "ResourceFormat.h"

// Puts `block` after the ELF image in `file`, at the image's aligned end
// with zeros before it. A resources block already there is replaced, so
// that running this again on the same file gives the same file; any other
// trailing data are refused rather than lost. The ELF image itself is not
// touched.
bool AttachResources(const std::filesystem::path& file, const std::vector<uint8>& block,
	std::string* error);

// Checks that `file` is an ELF image followed, at its aligned end, by zero
// padding and a sound resources block, which `resources` receives. With
// `expected`, the block must also be exactly those bytes.
bool CheckResources(const std::filesystem::path& file, const std::vector<uint8>* expected,
	std::vector<BPrivate::Resource>* resources, std::string* error);

#endif
