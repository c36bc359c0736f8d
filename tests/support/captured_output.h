#ifndef LNTF_TESTS_SUPPORT_CAPTURED_OUTPUT_H
#define LNTF_TESTS_SUPPORT_CAPTURED_OUTPUT_H

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace test_support {
// Runs the call with standard output captured; answers what it printed.
template <class F>
std::string printed_by(F&& call) {
	testing::internal::CaptureStdout();
	call();
	return testing::internal::GetCapturedStdout();
}

// The text's lines, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);) {
		lines.push_back(line);
	}
	return lines;
}
} // namespace test_support

#endif
