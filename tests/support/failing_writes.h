#ifndef LNTF_TESTS_SUPPORT_FAILING_WRITES_H
#define LNTF_TESTS_SUPPORT_FAILING_WRITES_H

#include <cstdint>
#include <functional>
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

// Makes the call again and again, refusing its first write, then its
// second, and so on, until a call makes fewer writes than the one to be
// refused, and so goes through. After each refused call, with the plain
// factory back, check(n) looks at what refusing write n left; false stops
// the tries. Answers the writes of the call that went through, or 0 when
// check stopped them or none went through within most tries.
uint64_t refuse_each_write(const std::function<void()>& call, const std::function<bool(uint64_t n)>& check,
                           uint64_t most = 100000);
} // namespace test_support

#endif
