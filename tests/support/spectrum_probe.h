#ifndef LNTF_TESTS_SUPPORT_SPECTRUM_PROBE_H
#define LNTF_TESTS_SUPPORT_SPECTRUM_PROBE_H

#include <cstdint>
#include <vector>

// A small spectrum probe for what the audio code renders.
namespace test_support {
// The frequency of the strongest DFT bin of the samples (the mean removed),
// between min_hz and max_hz (max_hz 0: up to half the rate); the resolution is
// rate / sample count.
double dft_peak_hz(const std::vector<int16_t>& samples, int rate, double min_hz = 1.0, double max_hz = 0.0);
}  // namespace test_support

#endif
