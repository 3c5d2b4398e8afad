#ifndef FOLDTALLY_TESTS_RESOURCE_TEST_FILES_H
#define FOLDTALLY_TESTS_RESOURCE_TEST_FILES_H

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <SupportDefs.h>
#include <gtest/gtest.h>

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

// A text that a parser refuses, and a part of the message it must give.
struct RefusedText {
	const char* name;
	const char* text;
	const char* error;
};

inline void PrintTo(const RefusedText& c, std::ostream* os)
{
	*os << c.name;
}

// The case's name as the test's name.
inline std::string NameOfCase(const testing::TestParamInfo<RefusedText>& info)
{
	return info.param.name;
}

// A shell command, run to its end.
inline fixture::ProcessResult RunCommand(const std::string& command)
{
	return fixture::RunProcess({"sh", "-c", command});
}

} // namespace ResourceTestFiles

#endif
