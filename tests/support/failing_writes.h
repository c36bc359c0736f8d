#ifndef LNTF_TESTS_SUPPORT_FAILING_WRITES_H
#define LNTF_TESTS_SUPPORT_FAILING_WRITES_H

#include <cstdint>
#include <memory>

namespace test_support {
// Installs an output stream factory whose file streams count every write
// that reaches them, across all streams opened while it lives, and refuse
// the one with the given number (from 1; 0 refuses none). A refused write
// leaves its stream bad, as a full disk would. The plain factory comes back
// when it goes.
class Failing_writes {
public:
	explicit Failing_writes(uint64_t fail_at = 0);
	~Failing_writes();
	Failing_writes(const Failing_writes&) = delete;
	Failing_writes& operator=(const Failing_writes&) = delete;

	// Writes seen so far, the refused one included.
	uint64_t writes() const;
	bool refused() const;

	struct Counter;

private:
	std::shared_ptr<Counter> counter_;
};
} // namespace test_support

#endif
