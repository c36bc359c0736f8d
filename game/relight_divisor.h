#ifndef LNTF_GAME_RELIGHT_DIVISOR_H
#define LNTF_GAME_RELIGHT_DIVISOR_H

#include <cstdint>

// Exact unsigned division by a divisor fixed for many dividends, below
// 2^31, by a multiplication and a shift: with l = ceil(log2 d) and
// m = floor(2^(31 + l) / d) + 1, n * m / 2^(31 + l) exceeds n / d by less
// than n / 2^(31 + l) < 1 / d, too little to reach the next whole number.
class Fixed_divisor {
public:
	// d from 1 up.
	explicit Fixed_divisor(uint32_t d) {
		int l = 0;
		while ((uint64_t{1} << l) < d) {
			++l;
		}
		shift = 31 + l;
		factor = (uint64_t{1} << shift) / d + 1;
	}
	uint32_t quotient(uint32_t n) const { return static_cast<uint32_t>((n * factor) >> shift); }

private:
	uint64_t factor = 1;
	int shift = 0;
};

#endif
