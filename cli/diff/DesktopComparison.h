#ifndef FOLDTALLY_DIFF_DESKTOP_COMPARISON_H
#define FOLDTALLY_DIFF_DESKTOP_COMPARISON_H

#include "DiffCommandLine.h"

// The file managers' "Compare listings with Foldtally": writes the
// comparison for people to ~/compare.[OLD]-[NEW]@DATE (the listing's naming
// rule), opens it in the text editor, and tells a failure in an alert.
// Returns the exit status.
int RunDesktopComparison(const DiffCommandLine& line);

#endif
