// The shared 320 x 200 frame through Hq4x, 2xBR, 3xBR and 4xBR into 5-6-5
// and 32-bit targets, in output megapixels per second, beside libavfilter's
// hqx (n = 4) and xbr (n = 2, 3, 4) on the same frame in 32-bit pixels, one
// thread. Each figure of ours also carries "x_ffmpeg", its rate over the
// filter's of the same factor, from frames of the two run in turn.
#include "imagewin/hq4x_scaler.h"
#include "imagewin/xbr_scaler.h"
#include "support/av_filter_runner.h"
#include "support/scaler_bench.h"
#include "support/scaler_harness.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <string>

namespace {
using Kernel16 = void (*)(const uint8_t*, int, int, int, int, int, int, uint16_t*, int);
using Kernel32 = void (*)(const uint8_t*, int, int, int, int, int, int, uint32_t*, int);

// The filter of the same factor, fed the frame once and run again and again.
struct Filter_run {
	explicit Filter_run(const std::string& name) : filter(name, 320, 200) {
		if (filter.ok()) {
			filter.load(scaler_bench_frame_rgb32().data());
			ran = filter.run();
		}
	}
	bool ok() const { return filter.ok() && ran; }
	std::string why() const { return filter.ok() ? "the filter gave no frame" : filter.error(); }
	int64_t pixels() const { return int64_t{filter.out_width()} * filter.out_height(); }
	Av_filter_runner filter;
	bool ran = false;
};

void BM_Filter(benchmark::State& state, const char* name) {
	Filter_run run(name);
	if (!run.ok()) {
		state.SkipWithError((std::string(name) + " skipped: " + run.why()).c_str());
		return;
	}
	const auto start = std::chrono::steady_clock::now();
	for (auto _ : state) {
		benchmark::DoNotOptimize(run.filter.run());
	}
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	state.SetItemsProcessed(state.iterations() * run.pixels());
	state.counters["Mpix_per_s"] = static_cast<double>(state.iterations() * run.pixels()) / 1e6 / seconds;
}

void BM_Ours(benchmark::State& state, int factor, const char* format, Kernel16 k16, Kernel32 k32,
             const char* anchor_name) {
	const Scaler_image& f = scaler_bench_frame();
	const Scaler_format_case* fc = nullptr;
	for (const auto& c : scaler_format_catalogue()) {
		if (std::string(c.name) == format) {
			fc = &c;
		}
	}
	// The kernels read the shared colour record, as under the window.
	prepare_scaler_colours(scaler_colour_state(), *fc, scaler_bench_palette());
	const int bpp = scaler_bytes_per_pixel(fc->format);
	Scaler_canvas canvas(bpp, factor * f.line_width(), factor * f.rows());
	uint8_t* dest = canvas.target().pixels;
	const int dl = canvas.pitch() / bpp;
	const uint8_t* src = f.source().pixels;
	const int L = f.line_width(), H = f.height();
	// The rectangle the window shows for the whole picture: its band on the
	// right and below included.
	const int w = f.width() + 4, h = H + 4;
	auto once = [&] {
		if (bpp == 4) {
			k32(src, 4, 4, w, h, L, H + 4, reinterpret_cast<uint32_t*>(dest), dl);
		} else {
			k16(src, 4, 4, w, h, L, H + 4, reinterpret_cast<uint16_t*>(dest), dl);
		}
	};
	const auto start = std::chrono::steady_clock::now();
	for (auto _ : state) {
		once();
		benchmark::ClobberMemory();
	}
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	const int64_t per_frame = int64_t{factor} * factor * w * h;
	state.SetItemsProcessed(state.iterations() * per_frame);
	state.counters["Mpix_per_s"] = static_cast<double>(state.iterations() * per_frame) / 1e6 / seconds;
	Filter_run anchor(anchor_name);
	if (anchor.ok()) {
		state.counters["x_ffmpeg"] = paired_ratio(
		    once, per_frame, [&] { return anchor.filter.run(); }, anchor.pixels());
	} else {
		state.SetLabel(std::string(anchor_name) + " missing");
	}
}

constexpr Kernel16 xbr2_565 = xbr_scale_2x<Scaler_dest_kind::rgb565>;
constexpr Kernel32 xbr2_32 = xbr_scale_2x<Scaler_dest_kind::bits32>;
} // namespace

BENCHMARK_CAPTURE(BM_Filter, hqx_n4_libavfilter, "hqx=n=4")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ours, hq4x_565, 4, "RGB565", hq4x_scale_variant3, nullptr, "hqx=n=4")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ours, hq4x_32, 4, "XRGB8888", nullptr, hq4x_scale_variant2, "hqx=n=4")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Filter, xbr_n2_libavfilter, "xbr=n=2")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ours, xbr2_565, 2, "RGB565", xbr2_565, nullptr, "xbr=n=2")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ours, xbr2_32, 2, "XRGB8888", nullptr, xbr2_32, "xbr=n=2")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Filter, xbr_n3_libavfilter, "xbr=n=3")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ours, xbr3_565, 3, "RGB565", xbr_scale_3x_565, nullptr, "xbr=n=3")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ours, xbr3_32, 3, "XRGB8888", nullptr, xbr_scale_3x_32, "xbr=n=3")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Filter, xbr_n4_libavfilter, "xbr=n=4")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ours, xbr4_565, 4, "RGB565", xbr_scale_4x_565, nullptr, "xbr=n=4")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Ours, xbr4_32, 4, "XRGB8888", nullptr, xbr_scale_4x_32, "xbr=n=4")->Unit(benchmark::kMicrosecond);
