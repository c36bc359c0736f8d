/*
 * Checks the wording of a failed assertion, first as a string built from an expression, a path and
 * a line number, then in debug builds by letting a real assertion end a child process.
 */
#include "platform/assertion.h"

#include <gtest/gtest.h>

namespace {
TEST(Assertion, ReportNamesTheExpressionTheFolderAndFileAndTheLine) {
	const struct {
		const char* file;
		const char* want;
	} cases[] = {
	    {"/work/tree/imagewin/bilinear_internal_2x.cpp",
	     "Assertion failed: a == b, file imagewin/bilinear_internal_2x.cpp, line 131"},
	    {"C:\\src\\imagewin\\x.cpp", "Assertion failed: a == b, file imagewin\\x.cpp, line 131"},
	    {"imagewin/x.cpp", "Assertion failed: a == b, file imagewin/x.cpp, line 131"},
	    {"x.cpp", "Assertion failed: a == b, file x.cpp, line 131"},
	    {"", "Assertion failed: a == b, file , line 131"},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(platform::assertion_text("a == b", c.file, 131), c.want) << c.file;
	}
}

#ifndef NDEBUG
TEST(AssertionDeathTest, AFailedInvariantEndsTheProgramWithItsReport) {
	const int texel = 3, end = 4;
	// The expected text is a regular expression, hence the escaped brackets, plus and star; the
	// line number is any run of digits.
	EXPECT_DEATH(LNTF_ASSERT(end == (texel + 2 * 1)), "Assertion failed: end == \\(texel \\+ 2 \\* 1\\), file "
	                                                  "platform/assertion_test.cpp, line [0-9]+");
}
#endif
} // namespace
