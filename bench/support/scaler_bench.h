#ifndef LNTF_BENCH_SUPPORT_SCALER_BENCH_H
#define LNTF_BENCH_SUPPORT_SCALER_BENCH_H

// What the scaler benchmarks share beside the frame itself: the frame as the
// 32-bit pixels an outside implementation takes, and the paired timing that
// gives our rate over theirs.

#include "support/av_filter_runner.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The shared frame without its band, through its palette, as XRGB pixels
// (alpha set), rows packed.
std::vector<uint32_t> scaler_bench_frame_rgb32();

// Our output rate over the anchor's, from frames of the two run in turn and
// the fastest of each kept, so that a busy machine slows both alike.
double paired_ratio(const std::function<void()>& ours, int64_t our_pixels, const std::function<bool()>& anchor,
                    int64_t anchor_pixels);

// One libavfilter filter ("hqx=n=2") fed the shared frame once, then run
// again and again.
struct Bench_filter {
	explicit Bench_filter(const std::string& name);
	bool ok() const { return filter.ok() && ran; }
	std::string why() const { return filter.ok() ? "the filter gave no frame" : filter.error(); }
	int64_t pixels() const { return int64_t{filter.out_width()} * filter.out_height(); }
	Av_filter_runner filter;
	bool ran = false;
};

// The filter's own figure, output megapixels per second; skipped with the
// reason where it cannot run.
void bench_filter(benchmark::State& state, const std::string& name);

// One of our fixed-factor kernels on the rectangle the window shows for the
// shared frame, into a target of the catalogue format `format` (a 16-bit
// one through `k16`, a 32-bit one through `k32`), in output megapixels per
// second, and as counter `ratio` its rate over the filter `anchor`'s.
using Bench_kernel16 = void (*)(const uint8_t*, int, int, int, int, int, int, uint16_t*, int);
using Bench_kernel32 = void (*)(const uint8_t*, int, int, int, int, int, int, uint32_t*, int);
void bench_kernel(benchmark::State& state, int factor, const char* format, Bench_kernel16 k16, Bench_kernel32 k32,
                  const std::string& anchor, const char* ratio);

#endif
