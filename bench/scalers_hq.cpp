// The shared 320 x 200 frame through Hq2x and Hq3x into 5-6-5 and 32-bit
// targets, in output megapixels per second, beside libavfilter's hqx at the
// same factor (n = 2, n = 3) on the same frame in 32-bit pixels, one thread.
// Each figure of ours also carries "x_hqx", its rate over hqx's, from frames
// of the two run in turn.
#include "imagewin/hq2x_scaler.h"
#include "imagewin/hq3x_scaler.h"
#include "support/av_filter_runner.h"
#include "support/scaler_bench.h"
#include "support/scaler_harness.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <string>

namespace {
// libavfilter's hqx at factor n, fed the frame once and run again and again.
struct Hqx_run {
	explicit Hqx_run(int n) : filter("hqx=n=" + std::to_string(n), 320, 200) {
		if (!filter.ok()) {
			return;
		}
		filter.load(scaler_bench_frame_rgb32().data());
		ran = filter.run();
	}
	bool ok() const { return filter.ok() && ran; }
	std::string why() const { return filter.ok() ? "hqx gave no frame" : filter.error(); }
	int64_t pixels() const { return int64_t{filter.out_width()} * filter.out_height(); }
	Av_filter_runner filter;
	bool ran = false;
};

void BM_Hqx(benchmark::State& state, int n) {
	Hqx_run run(n);
	if (!run.ok()) {
		state.SkipWithError(("hqx skipped: " + run.why()).c_str());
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

void BM_Hq(benchmark::State& state, int side, const char* format) {
	const Scaler_image& f = scaler_bench_frame();
	const Scaler_format_case* fc = nullptr;
	for (const auto& c : scaler_format_catalogue()) {
		if (std::string(c.name) == format) {
			fc = &c;
		}
	}
	// The instances read the shared colour record, as under the window.
	prepare_scaler_colours(scaler_colour_state(), *fc, scaler_bench_palette());
	const int bpp = scaler_bytes_per_pixel(fc->format);
	Scaler_canvas canvas(bpp, side * f.line_width(), side * f.rows());
	uint8_t* dest = canvas.target().pixels;
	const int dl = canvas.pitch() / bpp;
	const uint8_t* src = f.source().pixels;
	const int L = f.line_width(), H = f.height();
	// The rectangle the window shows for the whole picture: its band on the
	// right and below included.
	const int w = f.width() + 4, h = H + 4;
	auto once = [&] {
		if (bpp == 4) {
			(side == 2 ? hq2x_scale_32 : hq3x_scale_32)(src, 4, 4, w, h, L, H + 4, reinterpret_cast<uint32_t*>(dest),
			                                            dl);
		} else {
			(side == 2 ? hq2x_scale_565 : hq3x_scale_565)(src, 4, 4, w, h, L, H + 4, reinterpret_cast<uint16_t*>(dest),
			                                              dl);
		}
	};
	const auto start = std::chrono::steady_clock::now();
	for (auto _ : state) {
		once();
		benchmark::ClobberMemory();
	}
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	const int64_t per_frame = int64_t{side} * side * w * h;
	state.SetItemsProcessed(state.iterations() * per_frame);
	state.counters["Mpix_per_s"] = static_cast<double>(state.iterations() * per_frame) / 1e6 / seconds;
	Hqx_run anchor(side);
	if (anchor.ok()) {
		state.counters["x_hqx"] = paired_ratio(
		    once, per_frame, [&] { return anchor.filter.run(); }, anchor.pixels());
	} else {
		state.SetLabel("hqx missing");
	}
}
} // namespace

BENCHMARK_CAPTURE(BM_Hqx, hqx_n2_libavfilter, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Hq, hq2x_565, 2, "RGB565")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Hq, hq2x_32, 2, "XRGB8888")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Hqx, hqx_n3_libavfilter, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Hq, hq3x_565, 3, "RGB565")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Hq, hq3x_32, 3, "XRGB8888")->Unit(benchmark::kMicrosecond);
