/*
 * Computes the synthesizer's lookup tables from formulas at program start: note frequencies, bend
 * and volume factors, and mu-law codes. The constants at the end hold what the builders return, so
 * static initializers elsewhere must not count on them being filled.
 */
#include "audio/midi_drivers/timidity/timidity_state.h"

#include <cmath>

namespace {
std::array<int32_t, 128> make_freq_table() {
	std::array<int32_t, 128> t{};
	for (int n = 0; n < 128; ++n) {
		// Thousandths of a hertz: key 69 gives 440000, key 60 gives 261626.
		t[n] = static_cast<int32_t>(std::lround(440000.0 * std::pow(2.0, (n - 69) / 12.0)));
	}
	return t;
}

template <size_t N>
std::array<double, N> make_power_table(double divisor, double offset, double scale) {
	std::array<double, N> t{};
	for (size_t i = 0; i < N; ++i) {
		t[i] = std::pow(2.0, scale * (static_cast<double>(i) - offset) / divisor);
	}
	return t;
}

// G.711 mu-law of a 16-bit linear value.
uint8_t linear_to_ulaw(int sample) {
	constexpr int bias = 0x84;
	constexpr int clip = 32635;
	const int sign = sample < 0 ? 0x80 : 0;
	int magnitude = sample < 0 ? -sample : sample;
	if (magnitude > clip) {
		magnitude = clip;
	}
	// With the bias added, bit 7 or a higher one is set, so the search below ends on the top bit.
	magnitude += bias;
	int exponent = 7;
	for (int mask = 0x4000; (magnitude & mask) == 0 && exponent > 0; mask >>= 1) {
		--exponent;
	}
	const int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
	return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

std::array<uint8_t, 8192> make_ulaw_table() {
	std::array<uint8_t, 8192> t{};
	for (int i = 0; i < 8192; ++i) {
		// Index 4096 is sample 0, which encodes to 0xFF.
		t[i] = linear_to_ulaw((i - 4096) * 8);
	}
	return t;
}
} // namespace

const std::array<int32_t, 128> timidity_freq_table = make_freq_table();
const std::array<double, 256> timidity_bend_fine = make_power_table<256>(3072.0, 0.0, 1.0);
const std::array<double, 128> timidity_bend_coarse = make_power_table<128>(12.0, 0.0, 1.0);
// Entry 127 is 1.0 and entry 0 is 1/64.
const std::array<double, 128> timidity_vol_table = make_power_table<128>(127.0, 127.0, 6.0);
const std::array<uint8_t, 8192> timidity_ulaw_table = make_ulaw_table();
