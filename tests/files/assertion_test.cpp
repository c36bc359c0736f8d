/*
 * Checks how a source path is shortened for an assertion report, and that a false invariant ends
 * the process with that report on its error output, which the death tests match as a pattern.
 */
#include "files/assertions.h"

#include <gtest/gtest.h>

#include <string>

namespace {
TEST(Assertion, ReportNamesTheFolderAndFileOfAPathAndAPlainNameWhole) {
	const struct {
		const char* source;
		const char* want;
	} cases[] = {
	    {"/work/tree/imagewin/bilinear_internal_2x.cpp", "imagewin/bilinear_internal_2x.cpp"},
	    {"C:\\src\\imagewin\\x.cpp", "imagewin\\x.cpp"},
	    {"imagewin/x.cpp", "imagewin/x.cpp"},
	    {"x.cpp", "x.cpp"},
	    {"gamemap", "gamemap"},
	    {"/x.cpp", "/x.cpp"},
	    {"", ""},
	    {nullptr, ""},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(assertion_source(c.source), c.want) << (c.source ? c.source : "(null)");
	}
}

TEST(AssertionDeathTest, AFailedInvariantEndsTheProgramWithItsReport) {
	// The invariant compares 4 with 3 + 2 = 5, so it is false.
	const int texel = 3, end = 4;
	EXPECT_DEATH(LNTF_ASSERT(end == (texel + 2 * 1), "gamemap"),
	             "Assertion failed: end == \\(texel \\+ 2 \\* 1\\) \\(gamemap, line [0-9]+\\)");
#ifndef NDEBUG
	// No name is passed here, so the report carries this file's own path cut to folder and file.
	EXPECT_DEATH(LNTF_DEBUG_ASSERT(end == (texel + 2 * 1)),
	             "Assertion failed: end == \\(texel \\+ 2 \\* 1\\) \\(files/assertion_test.cpp, line [0-9]+\\)");
#else
	// A release build does not evaluate the invariant at all.
	int evaluated = 0;
	LNTF_DEBUG_ASSERT(++evaluated == 0);
	EXPECT_EQ(evaluated, 0);
#endif
}
} // namespace
