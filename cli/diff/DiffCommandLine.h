#ifndef FOLDTALLY_DIFF_COMMAND_LINE_H
#define FOLDTALLY_DIFF_COMMAND_LINE_H

#include <string>
#include <vector>

#include "Comparison.h"

// What foldtally-diff's command line asks for.
struct DiffCommandLine {
	enum class Action {
		Compare,
		Help,
		Version,
		UsageError
	};
	enum class Form {
		kTree, // for people
		kNameStatus,
		kJsonLines,
		kPage // the listing's web page, showing the changes
	};
	enum class Color {
		kAuto,
		kAlways,
		kNever
	};

	Action action = Action::Compare;
	Form form = Form::kTree;
	bool nulTerminated = false; // -z
	Color color = Color::kAuto;
	ComparisonSettings settings;
	int32 jobs = 0; // 0: one thread for each processor
	std::string output; // empty: standard output
	// Write the comparison for people to the proposed file in the home
	// folder, open it in the text editor, and tell a failure in an alert.
	bool desktop = false;
	std::string before;
	std::string after;
	std::string error; // for UsageError
};

// Reads the arguments after the program name.
DiffCommandLine ParseDiffCommandLine(const std::vector<std::string>& arguments);

#endif
