#ifndef FOLDTALLY_TESTS_LIST_PROGRAM_TEST_H
#define FOLDTALLY_TESTS_LIST_PROGRAM_TEST_H

// The fixture of the tests that run the built foldtally-list, which CTest
// names in FOLDTALLY_LIST. Only test programs include it (it needs
// GoogleTest); the support library itself does not.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace fixture {

class ListProgramTest : public testing::Test {
protected:
	// A fixture that sets up more calls this first, in
	// ASSERT_NO_FATAL_FAILURE, so that it stops when the program is not named.
	void SetUp() override
	{
		const char* program = std::getenv("FOLDTALLY_LIST");
		ASSERT_NE(program, nullptr) << "FOLDTALLY_LIST must name the foldtally-list program";
		fProgram = program;
	}

	// Runs the program with `arguments` to its end.
	ProcessResult Run(std::vector<std::string> arguments)
	{
		arguments.insert(arguments.begin(), fProgram);
		return RunProcess(arguments);
	}

	std::string fProgram;
};

} // namespace fixture

#endif
