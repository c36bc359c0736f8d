#ifndef LNTF_BENCH_SUPPORT_SCALER_BENCH_H
#define LNTF_BENCH_SUPPORT_SCALER_BENCH_H

// What the scaler benchmarks share beside the frame itself: the frame as the
// 32-bit pixels an outside implementation takes, and the paired timing that
// gives our rate over theirs.

#include <cstdint>
#include <functional>
#include <vector>

// The shared frame without its band, through its palette, as XRGB pixels
// (alpha set), rows packed.
std::vector<uint32_t> scaler_bench_frame_rgb32();

// Our output rate over the anchor's, from frames of the two run in turn and
// the fastest of each kept, so that a busy machine slows both alike.
double paired_ratio(const std::function<void()>& ours, int64_t our_pixels, const std::function<bool()>& anchor,
                    int64_t anchor_pixels);

#endif
