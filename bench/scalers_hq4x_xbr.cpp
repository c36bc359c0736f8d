// The shared 320 x 200 frame through Hq4x, 2xBR, 3xBR and 4xBR into 5-6-5
// and 32-bit targets, in output megapixels per second, beside libavfilter's
// hqx (n = 4) and xbr (n = 2, 3, 4) on the same frame in 32-bit pixels, one
// thread. Each figure of ours also carries "x_ffmpeg", its rate over the
// filter's of the same factor, from frames of the two run in turn.
#include "imagewin/hq4x_scaler.h"
#include "imagewin/xbr_scaler.h"
#include "support/scaler_bench.h"

namespace {
constexpr Bench_kernel16 xbr2_565 = xbr_scale_2x<Scaler_dest_kind::rgb565>;
constexpr Bench_kernel32 xbr2_32 = xbr_scale_2x<Scaler_dest_kind::bits32>;
} // namespace

BENCHMARK_CAPTURE(bench_filter, hqx_n4_libavfilter, "hqx=n=4")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_kernel, hq4x_565, 4, "RGB565", hq4x_scale_variant3, nullptr, "hqx=n=4", "x_ffmpeg")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_kernel, hq4x_32, 4, "XRGB8888", nullptr, hq4x_scale_variant2, "hqx=n=4", "x_ffmpeg")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_filter, xbr_n2_libavfilter, "xbr=n=2")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_kernel, xbr2_565, 2, "RGB565", xbr2_565, nullptr, "xbr=n=2", "x_ffmpeg")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_kernel, xbr2_32, 2, "XRGB8888", nullptr, xbr2_32, "xbr=n=2", "x_ffmpeg")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_filter, xbr_n3_libavfilter, "xbr=n=3")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_kernel, xbr3_565, 3, "RGB565", xbr_scale_3x_565, nullptr, "xbr=n=3", "x_ffmpeg")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_kernel, xbr3_32, 3, "XRGB8888", nullptr, xbr_scale_3x_32, "xbr=n=3", "x_ffmpeg")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_filter, xbr_n4_libavfilter, "xbr=n=4")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_kernel, xbr4_565, 4, "RGB565", xbr_scale_4x_565, nullptr, "xbr=n=4", "x_ffmpeg")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_kernel, xbr4_32, 4, "XRGB8888", nullptr, xbr_scale_4x_32, "xbr=n=4", "x_ffmpeg")
    ->Unit(benchmark::kMicrosecond);
