#ifndef FOLDTALLY_TESTS_RESOURCE_TEST_FILES_H
#define FOLDTALLY_TESTS_RESOURCE_TEST_FILES_H

#include <filesystem>
#include <string>
#include <vector>

#include <SupportDefs.h>

#include "IconArt.h"

// The files the resource tests work on, and small helpers over them.
namespace ResourceTestFiles {

// The probe object and program, built with their resources.
inline const char* kProbeObject = FOLDTALLY_PROBE_OBJECT;
inline const char* kProbeProgram = FOLDTALLY_PROBE_PROGRAM;
// The probe object built without resources.
inline const char* kProbeBare = FOLDTALLY_PROBE_BARE;
inline const char* kRescomp = FOLDTALLY_RESCOMP;

std::filesystem::path SourceFile(const char* name);
std::vector<uint8> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8>& bytes);
// The icon art file `name` of the resources folder, parsed.
BPrivate::IconArt ReadArt(const char* name);

// The exit status, stdout and stderr of a shell command.
struct CommandResult {
	int status = -1;
	std::string out;
	std::string err;
};
CommandResult RunCommand(const std::string& command);

// A folder of its own for one test, removed with its contents afterwards.
class TemporaryFolder {
public:
	TemporaryFolder();
	TemporaryFolder(const TemporaryFolder&) = delete;
	TemporaryFolder& operator=(const TemporaryFolder&) = delete;
	~TemporaryFolder();

	const std::filesystem::path& Path() const { return fPath; }

private:
	std::filesystem::path fPath;
};

} // namespace ResourceTestFiles

#endif
