#ifndef LNTF_FILES_RANDOM_H
#define LNTF_FILES_RANDOM_H

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <random>

// The one source of chance of the engine; a test fixes the seed to make a run repeatable.
namespace Random {
std::mt19937& engine();
void seed(uint32_t value);
// A uniform integer in [low, high]; low when high < low.
int between(int low, int high);
// A uniform integer in [0, n); 0 when n <= 0.
int below(int n);

// For tests: while alive, the next draws of between and below give these
// values in turn (as they are, unchecked against the range); once they are
// used up, the engine draws again. A range of one value draws nothing.
class Forced_draws {
public:
	explicit Forced_draws(std::initializer_list<int> values = {});
	~Forced_draws();
	Forced_draws(const Forced_draws&) = delete;
	Forced_draws& operator=(const Forced_draws&) = delete;
	void push(int value) { values_.push_back(value); }
	size_t left() const { return values_.size(); }

private:
	friend bool take_forced(int& value);
	std::deque<int> values_;
};
}  // namespace Random

#endif
