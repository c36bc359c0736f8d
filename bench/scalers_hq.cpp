// The shared 320 x 200 frame through Hq2x and Hq3x into 5-6-5 and 32-bit
// targets, in output megapixels per second, beside libavfilter's hqx at the
// same factor (n = 2, n = 3) on the same frame in 32-bit pixels, one thread.
// Each figure of ours also carries "x_hqx", its rate over hqx's, from frames
// of the two run in turn.
#include "imagewin/hq2x_scaler.h"
#include "imagewin/hq3x_scaler.h"
#include "support/scaler_bench.h"

BENCHMARK_CAPTURE(bench_filter, hqx_n2_libavfilter, "hqx=n=2")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_kernel, hq2x_565, 2, "RGB565", hq2x_scale_565, nullptr, "hqx=n=2", "x_hqx")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_kernel, hq2x_32, 2, "XRGB8888", nullptr, hq2x_scale_32, "hqx=n=2", "x_hqx")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_filter, hqx_n3_libavfilter, "hqx=n=3")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_kernel, hq3x_565, 3, "RGB565", hq3x_scale_565, nullptr, "hqx=n=3", "x_hqx")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bench_kernel, hq3x_32, 3, "XRGB8888", nullptr, hq3x_scale_32, "hqx=n=3", "x_hqx")
    ->Unit(benchmark::kMicrosecond);
