#ifndef FOLDTALLY_QUOTED_TEXT_H
#define FOLDTALLY_QUOTED_TEXT_H

#include <string>
#include <string_view>

// `text` (a path, usually) quoted for a message to the user the way GNU
// tools quote file names in their diagnostics: in single quotes, or in
// double quotes when it holds a single quote and nothing a shell would take
// for itself; control characters and bytes that are not UTF-8 shown as
// $'\n', $'\033' and the like. The result is one line that can be pasted
// back into a shell, and no terminal sequence or forged line gets through.
std::string QuotedForMessage(const std::string& text);

// Whether `text` can be shown on a line as it is: UTF-8 with no control
// character (C0, DEL or C1), so that QuotedForMessage is what it needs only
// where this is false.
bool IsPrintableText(std::string_view text);

#endif
