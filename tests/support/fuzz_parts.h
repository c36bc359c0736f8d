#ifndef LNTF_TESTS_SUPPORT_FUZZ_PARTS_H
#define LNTF_TESTS_SUPPORT_FUZZ_PARTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One fuzz input that stands for several files: the parts are joined by a
// separator no text or small archive of the tests holds, which the fuzzer
// finds in the seeds and moves, drops or repeats like any other bytes.
namespace test_support {
inline constexpr std::string_view fuzz_part_separator = "\x1e-part-\x1e";

// At most max_parts parts; the last one keeps any further separators. An
// input without a separator is one part.
std::vector<std::string_view> split_fuzz_parts(const uint8_t* data, size_t size, size_t max_parts);
std::string join_fuzz_parts(const std::vector<std::string>& parts);
} // namespace test_support

#endif
