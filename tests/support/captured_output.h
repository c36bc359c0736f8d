#ifndef LNTF_TESTS_SUPPORT_CAPTURED_OUTPUT_H
#define LNTF_TESTS_SUPPORT_CAPTURED_OUTPUT_H

#include <gtest/gtest.h>

#include <iostream>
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

// What the engine writes to a standard stream while the object lives.
class Captured_stream {
public:
	explicit Captured_stream(std::ostream& stream) : stream_(stream), saved_(stream.rdbuf(text_.rdbuf())) {}
	~Captured_stream() { stream_.rdbuf(saved_); }
	Captured_stream(const Captured_stream&) = delete;
	Captured_stream& operator=(const Captured_stream&) = delete;
	std::string text() const { return text_.str(); }

private:
	std::ostream& stream_;
	std::ostringstream text_;
	std::streambuf* saved_;
};

struct Captured_stderr : Captured_stream {
	Captured_stderr() : Captured_stream(std::cerr) {}
};
struct Captured_stdout : Captured_stream {
	Captured_stdout() : Captured_stream(std::cout) {}
};
} // namespace test_support

#endif
