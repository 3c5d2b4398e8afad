/*
 * Reads and writes whole files as bytes for the resource tests, and builds parsed icon art on top
 * of that by joining a source folder path, the file's bytes and the parser.
 */
#include "ResourceTestFiles.h"

#include <fstream>
#include <iterator>

namespace ResourceTestFiles {

std::filesystem::path SourceFile(const char* name)
{
	return std::filesystem::path(FOLDTALLY_RESOURCES_SOURCE_DIR) / name;
}

std::vector<uint8> ReadBytes(const std::filesystem::path& path)
{
	// A file that cannot be opened gives an empty vector, just as an empty file does.
	std::ifstream stream(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8>& bytes)
{
	std::ofstream stream(path, std::ios::binary | std::ios::trunc);
	stream.write(reinterpret_cast<const char*>(bytes.data()),
		static_cast<std::streamsize>(bytes.size()));
}

BPrivate::IconArt ReadArt(const char* name)
{
	const std::vector<uint8> bytes = ReadBytes(SourceFile(name));
	BPrivate::IconArt art;
	BPrivate::ParseIconArt(std::string(bytes.begin(), bytes.end()), &art);
	return art;
}

} // namespace ResourceTestFiles
