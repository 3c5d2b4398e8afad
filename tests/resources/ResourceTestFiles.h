#ifndef FOLDTALLY_TESTS_RESOURCE_TEST_FILES_H
#define FOLDTALLY_TESTS_RESOURCE_TEST_FILES_H

#include <filesystem>
#include <string>
#include <vector>

#include <SupportDefs.h>

#include "ChildProcess.h"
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

// A shell command, run to its end.
inline fixture::ProcessResult RunCommand(const std::string& command)
{
	return fixture::RunProcess({"sh", "-c", command});
}

} // namespace ResourceTestFiles

#endif
