#include "ResourceTestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace ResourceTestFiles {

std::filesystem::path SourceFile(const char* name)
{
	return std::filesystem::path(FOLDTALLY_RESOURCES_SOURCE_DIR) / name;
}

std::vector<uint8> ReadBytes(const std::filesystem::path& path)
{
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

namespace {

std::string ReadAndRemove(const std::filesystem::path& path)
{
	std::ifstream stream(path);
	std::ostringstream text;
	text << stream.rdbuf();
	std::filesystem::remove(path);
	return text.str();
}

} // namespace

CommandResult RunCommand(const std::string& command)
{
	TemporaryFolder folder;
	const std::filesystem::path out = folder.Path() / "out";
	const std::filesystem::path err = folder.Path() / "err";
	const std::string full =
		command + " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
	const int status = system(full.c_str());
	CommandResult result;
	result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	result.out = ReadAndRemove(out);
	result.err = ReadAndRemove(err);
	return result;
}

TemporaryFolder::TemporaryFolder()
{
	std::string pattern =
		(std::filesystem::temp_directory_path() / "foldtally-resources-XXXXXX").string();
	if (mkdtemp(pattern.data()) != nullptr)
		fPath = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
	std::error_code ignored;
	if (!fPath.empty())
		std::filesystem::remove_all(fPath, ignored);
}

} // namespace ResourceTestFiles
