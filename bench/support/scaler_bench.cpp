#include "support/scaler_bench.h"

#include "support/scaler_harness.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

std::vector<uint32_t> scaler_bench_frame_rgb32() {
	const Scaler_image& f = scaler_bench_frame();
	const Scaler_palette_bytes& p = scaler_bench_palette();
	std::vector<uint32_t> out(static_cast<size_t>(f.width()) * static_cast<size_t>(f.height()));
	for (int y = 0; y < f.height(); ++y) {
		for (int x = 0; x < f.width(); ++x) {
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

Bench_filter::Bench_filter(const std::string& name) : filter(name, 320, 200) {
	if (filter.ok()) {
		filter.load(scaler_bench_frame_rgb32().data());
		ran = filter.run();
	}
}

void bench_filter(benchmark::State& state, const std::string& name) {
	Bench_filter run(name);
	if (!run.ok()) {
		state.SkipWithError((name + " skipped: " + run.why()).c_str());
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

void bench_kernel(benchmark::State& state, int factor, const char* format, Bench_kernel16 k16, Bench_kernel32 k32,
                  const std::string& anchor, const char* ratio) {
	const Scaler_image& f = scaler_bench_frame();
	const Scaler_format_case* fc = nullptr;
	for (const auto& c : scaler_format_catalogue()) {
		if (std::string(c.name) == format) {
			fc = &c;
		}
	}
	if (!fc) {
		throw std::invalid_argument(format);
	}
	// The kernels read the shared colour record, as under the window.
	prepare_scaler_colours(scaler_colour_state(), *fc, scaler_bench_palette());
	const int bpp = scaler_bytes_per_pixel(fc->format);
	Scaler_canvas canvas(bpp, factor * f.line_width(), factor * f.rows());
	uint8_t* dest = canvas.target().pixels;
	const int dl = canvas.pitch() / bpp;
	const uint8_t* src = f.source().pixels;
	const int L = f.line_width(), H = f.height();
	// The picture with its band on the right and below.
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
	Bench_filter other(anchor);
	if (other.ok()) {
		state.counters[ratio] = paired_ratio(
		    once, per_frame, [&] { return other.filter.run(); }, other.pixels());
	} else {
		state.SetLabel(anchor + " missing");
	}
}
