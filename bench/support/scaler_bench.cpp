/*
 * Expands the shared palette-indexed frame into 32-bit pixels, and compares two scalers by running
 * them alternately and dividing their best pixel rates.
 */
#include "support/scaler_bench.h"

#include "support/scaler_harness.h"

#include <algorithm>
#include <chrono>

std::vector<uint32_t> scaler_bench_frame_rgb32() {
	const Scaler_image& f = scaler_bench_frame();
	const Scaler_palette_bytes& p = scaler_bench_palette();
	std::vector<uint32_t> out(static_cast<size_t>(f.width()) * static_cast<size_t>(f.height()));
	for (int y = 0; y < f.height(); ++y) {
		for (int x = 0; x < f.width(); ++x) {
			// Adding 4 to x and y steps over the band. Palette entries are four bytes apart, so
			// index 10 reads bytes 40 to 42.
			const size_t i = 4 * f.at(x + 4, y + 4);
			out[static_cast<size_t>(y) * f.width() + x] =
			    0xFF000000u | uint32_t{p[i]} << 16 | uint32_t{p[i + 1]} << 8 | p[i + 2];
		}
	}
	return out;
}

double paired_ratio(const std::function<void()>& ours, int64_t our_pixels, const std::function<bool()>& anchor,
                    int64_t anchor_pixels) {
	using clock = std::chrono::steady_clock;
	double best_ours = 1e9, best_anchor = 1e9;
	const auto until = clock::now() + std::chrono::milliseconds(400);
	// Both limits must be met: at least 20 pairs, however slow, and at least 400 ms, however fast.
	for (int k = 0; k < 20 || clock::now() < until; ++k) {
		auto t0 = clock::now();
		ours();
		auto t1 = clock::now();
		anchor();
		auto t2 = clock::now();
		best_ours = std::min(best_ours, std::chrono::duration<double>(t1 - t0).count());
		best_anchor = std::min(best_anchor, std::chrono::duration<double>(t2 - t1).count());
	}
	return (static_cast<double>(our_pixels) / best_ours) / (static_cast<double>(anchor_pixels) / best_anchor);
}
