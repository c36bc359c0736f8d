#include "game/relight_divisor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {
constexpr uint32_t largest = 0x7FFFFFFFu; // the dividends stay below 2^31

// Dividends where a multiply-and-shift quotient goes wrong first: next to
// the divisor's multiples, and at both ends of the range.
std::vector<uint32_t> dividends_for(uint32_t d) {
	std::vector<uint32_t> n = {0, 1, 2, largest, largest - 1};
	for (const uint32_t q : {1u, 2u, 3u, 1000u, largest / d - 1, largest / d}) {
		const uint64_t multiple = uint64_t{q} * d;
		for (const int64_t off : {-1, 0, 1}) {
			const int64_t v = static_cast<int64_t>(multiple) + off;
			if (v >= 0 && v <= largest) {
				n.push_back(static_cast<uint32_t>(v));
			}
		}
	}
	uint32_t seed = d;
	for (int i = 0; i < 2000; ++i) {
		seed = seed * 1664525u + 1013904223u;
		n.push_back(seed & largest);
	}
	return n;
}
} // namespace

TEST(RelightDivisor, QuotientsEqualDivision) {
	// Powers of two and their neighbours, the widths of lighting areas, and
	// divisors near the top of the range, where the factor is widest.
	const uint32_t divisors[] = {1,    2,    3,    5,    7,          63,         64,         65,
	                             320,  576,  641,  1023, 1024,       1025,       1536,       65535,
	                             65536, 65537, 1u << 30, (1u << 30) + 1, largest - 1, largest, 1u << 31, 0xFFFFFFFFu};
	for (const uint32_t d : divisors) {
		const Fixed_divisor by(d);
		for (const uint32_t n : dividends_for(d)) {
			ASSERT_EQ(by.quotient(n), n / d) << n << " / " << d;
		}
	}
}

TEST(RelightDivisor, EveryDividendOfSmallAreas) {
	for (const uint32_t d : {3u, 7u, 576u, 1023u}) {
		const Fixed_divisor by(d);
		for (uint32_t n = 0; n < 1u << 21; ++n) {
			ASSERT_EQ(by.quotient(n), n / d) << n << " / " << d;
		}
	}
}
