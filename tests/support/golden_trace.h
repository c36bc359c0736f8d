#ifndef LNTF_TESTS_SUPPORT_GOLDEN_TRACE_H
#define LNTF_TESTS_SUPPORT_GOLDEN_TRACE_H

#include <string>

namespace test_support {
// Fails the test when the trace differs from the golden file at `relative`
// (below the source root), naming what changed; LNTF_UPDATE_GOLDEN=1 writes
// the file anew first.
void expect_golden_trace(const std::string& trace, const std::string& relative, const std::string& what);
} // namespace test_support

#endif
