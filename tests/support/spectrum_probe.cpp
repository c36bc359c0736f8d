/*
 * Finds the strongest frequency in a block of samples by measuring the power of one DFT bin after
 * another.
 */
#include "support/spectrum_probe.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace test_support {
double dft_peak_hz(const std::vector<int16_t>& samples, int rate, double min_hz, double max_hz) {
	const size_t n = samples.size();
	if (n < 2 || rate <= 0) {
		return 0.0;
	}
	double mean = 0;
	for (int16_t s : samples) {
		mean += s;
	}
	mean /= double(n);
	if (max_hz <= 0 || max_hz > rate / 2.0) {
		max_hz = rate / 2.0;
	}
	const double bin_hz = double(rate) / double(n);
	// Bin 0 is left out. At rate 8000 with 400 samples the bins are 20 Hz apart, so a minimum of
	// 50 starts at bin 3.
	const size_t first = static_cast<size_t>(std::max(1.0, std::ceil(min_hz / bin_hz)));
	const size_t last = static_cast<size_t>(std::floor(max_hz / bin_hz));
	double best = -1, best_hz = 0;
	for (size_t k = first; k <= last; ++k) {
		// Goertzel: one bin's power in a single pass.
		const double coeff = 2 * std::cos(2 * std::numbers::pi * double(k) / double(n));
		double s1 = 0, s2 = 0;
		for (int16_t s : samples) {
			const double s0 = (s - mean) + coeff * s1 - s2;
			s2 = s1;
			s1 = s0;
		}
		const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
		// Ties keep the lower bin. Starting from -1 lets silence return the first bin's frequency;
		// 0 remains if the range holds no bin.
		if (power > best) {
			best = power;
			best_hz = double(k) * bin_hz;
		}
	}
	return best_hz;
}
}  // namespace test_support
