// The name offered for a comparison: the listing's rule, with two names.

#include <gtest/gtest.h>

#include <string>

#include "OutputPath.h"

namespace {

// Besides the two names, a comparison's name holds "compare.[" (9 bytes), "]-[" (3), "]@" (2) and
// the 24-byte date: 38 in all, which leaves 217 for both names.
constexpr size_t kMostBytes = 255;
constexpr const char* kDate = "Thu Dec 24 19:58:37 2026";
constexpr const char* kMark = "\xe2\x80\xa6";

// Finds a character cut in half: a last byte 0xc3 claims two bytes and runs past the end.
bool IsWholeUtf8(const std::string& text)
{
	for (size_t at = 0; at < text.size();) {
		unsigned char lead = static_cast<unsigned char>(text[at]);
		size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
		if (at + length > text.size())
			return false;
		for (size_t i = 1; i < length; i++) {
			if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80)
				return false;
		}
		at += length;
	}
	return true;
}

TEST(ComparisonName, NamesBothSidesAndTheDate)
{
	EXPECT_EQ(FittedComparisonName("old", "new", kDate),
		"compare.[old]-[new]@" + std::string(kDate));
}

TEST(ComparisonName, TooLongNamesGiveWayLongerFirstAtACharacter)
{
	const std::string accented = "\xc3\xa9"; // two bytes
	struct Case {
		const char* name;
		std::string oldName;
		std::string newName;
		bool oldCut;
		bool newCut;
	};
	// Two names of 200 cannot share 217 bytes by cutting one alone without making it the far
	// shorter one. Beside "a" and the three-byte mark 213 bytes remain, an odd number, so a cut by
	// bytes would split a two-byte character.
	const Case cases[] = {
		{"the longer one only", "short", std::string(300, 'n'), false, true},
		{"both", std::string(200, 'o'), std::string(200, 'n'), true, true},
		{"within multi-byte characters", "a", std::string(), false, false},
	};
	for (Case test : cases) {
		SCOPED_TRACE(test.name);
		if (test.newName.empty()) {
			for (int i = 0; i < 150; i++)
				test.newName += accented;
			test.newCut = true;
		}
		std::string fitted = FittedComparisonName(test.oldName, test.newName, kDate);
		EXPECT_LE(fitted.size(), kMostBytes);
		EXPECT_TRUE(IsWholeUtf8(fitted));
		EXPECT_TRUE(fitted.ends_with("]@" + std::string(kDate)));
		size_t separator = fitted.find("]-[");
		ASSERT_NE(separator, std::string::npos);
		// The old name starts after the 9 bytes of "compare.[".
		std::string shownOld = fitted.substr(9, separator - 9);
		EXPECT_EQ(shownOld.ends_with(kMark), test.oldCut) << shownOld;
		if (!test.oldCut) {
			EXPECT_EQ(shownOld, test.oldName);
		}
		// Searching from the separator keeps a mark in the old name from counting.
		EXPECT_EQ(fitted.find(kMark, separator) != std::string::npos, test.newCut);
	}
}

} // namespace
