#ifndef FOLDTALLY_OUTPUT_PATH_H
#define FOLDTALLY_OUTPUT_PATH_H

#include <ctime>
#include <string>

#include <Entry.h>

#include "ListingSettings.h"

// The file name offered for the listing of `entry` at `when`: in the
// user's home folder, "listing.[NAME]@DATE", the date as ctime gives it,
// then `extension` (".html" for a web page, or none), final line feed
// included (the one-line output field drops it). A NAME too long for the
// whole to fit in a file name is shortened, see FittedListingName.
std::string ProposedOutputPath(const BEntry& entry, time_t when, const std::string& extension = "");

// The form a listing written to `path` takes, by the end of its name (any
// case): ".html" the web page, ".csv" CSV, ".jsonl" JSON Lines, anything
// else the text.
ListingFormat FormForOutputPath(const std::string& path);

// "listing.[" name "]@" date, with `name` cut at a character boundary and
// marked with "…" when the whole would be longer than a file name may be;
// the date is kept whole. `date` holds no line feed.
std::string FittedListingName(const std::string& name, const std::string& date);

// "compare.[" OLD "]-[" NEW "]@" date, the name offered for the comparison
// of two listings or folders, fitted as a listing's name is: the longer
// name gives way first.
std::string FittedComparisonName(const std::string& oldName, const std::string& newName,
	const std::string& date);
// That name in the home folder, for the entries compared at `when` (no
// line feed at its end).
std::string ProposedComparisonPath(const BEntry& oldEntry, const BEntry& newEntry, time_t when);

// The file that the text typed in the output field names: "~" and a
// leading "~/" stand for the home folder, and a relative path is taken
// from the home folder, as the file manager (which starts in it) would.
std::string ResolvedOutputPath(const std::string& typed);

#endif
