#ifndef LNTF_TESTS_SUPPORT_CAPTURED_OUTPUT_H
#define LNTF_TESTS_SUPPORT_CAPTURED_OUTPUT_H

#include <gtest/gtest.h>

#include <string>

namespace test_support {
// Runs the call with standard output captured; answers what it printed.
template <class F>
std::string printed_by(F&& call) {
	testing::internal::CaptureStdout();
	call();
	return testing::internal::GetCapturedStdout();
}
} // namespace test_support

#endif
