// Paths quoted for messages as GNU tools quote them (the forms here are
// those of coreutils' ls).

#include <gtest/gtest.h>

#include "QuotedText.h"

// Plain single quotes are the usual form. Double quotes serve a text such as it's; with $, a
// double quote or a later ~ beside the apostrophe, single quotes break for \'' instead. Control
// characters and broken UTF-8 go in $'...', where neighbours share one run, as \a\n do.
TEST(QuotedForMessage, QuotesAsGnuToolsDo)
{
	struct Case {
		std::string text;
		std::string quoted;
	} cases[] = {
		{"plain", "'plain'"},
		{"", "''"},
		{"a b", "'a b'"},
		{"\xc3\xa9\xe6\x97\xa5\xe6\x9c\xac", "'\xc3\xa9\xe6\x97\xa5\xe6\x9c\xac'"},
		{"it's", "\"it's\""},
		{"it's a", "\"it's a\""},
		{"~it's", "\"~it's\""},
		{"it's~", "'it'\\''s~'"},
		{"it's $x", "'it'\\''s $x'"},
		{"a'b\"c", "'a'\\''b\"c'"},
		{"x\ty", "'x'$'\\t''y'"},
		{"a\n", "'a'$'\\n'"},
		{"\na", "''$'\\n''a'"},
		{"\x7f", "''$'\\177'"},
		{"caf\xe9", "'caf'$'\\351'"},
		{"a\xff\xfe"
		 "b",
			"'a'$'\\377\\376''b'"},
		{"\xc2\x85x", "''$'\\302\\205''x'"},
		{"nope\x1b[2J\x1b]0;title\a\nfake: line",
			"'nope'$'\\033''[2J'$'\\033'']0;title'$'\\a\\n''fake: line'"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(QuotedForMessage(c.text), c.quoted) << c.quoted;
}
