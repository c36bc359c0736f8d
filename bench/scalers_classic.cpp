// The shared 320 x 200 frame through Scale2X, the scale-and-interpolate
// family and BilinearPlus into 5-6-5 and 32-bit targets, in output megapixels
// per second, beside a well-known implementation of the same kind of work on
// the same picture: libavfilter's epx (n = 2) for Scale2X and its super2xsai
// for the SaI family, one thread, on the frame turned into 32-bit pixels
// first; SDL's linear scaled blit for BilinearPlus. Each figure of ours also
// carries "x_anchor", its rate over its anchor's, from frames of the two run
// in turn.
#include "imagewin/bilinear_plus_scaler.h"
#include "imagewin/sai_scaler.h"
#include "imagewin/scale2x_scaler.h"
#include "support/av_filter_runner.h"
#include "support/scaler_bench.h"
#include "support/scaler_harness.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <algorithm>
#include <memory>
#include <vector>

namespace {
enum class Classic { scale2x, sai_2x, super_eagle, super_2xsai, bilinear_plus };
enum class Anchor { epx, super2xsai, sdl_linear };

Anchor anchor_of(Classic c) {
	switch (c) {
	case Classic::scale2x:
		return Anchor::epx;
	case Classic::bilinear_plus:
		return Anchor::sdl_linear;
	default:
		return Anchor::super2xsai;
	}
}

// One anchor, ready to run a frame; reports its output pixels per frame.
class Anchor_run {
public:
	explicit Anchor_run(Anchor a) {
		const Scaler_image& f = scaler_bench_frame();
		const auto rgb = scaler_bench_frame_rgb32();
		if (a == Anchor::sdl_linear) {
			src = SDL_CreateSurface(f.width(), f.height(), SDL_PIXELFORMAT_XRGB8888);
			dst = SDL_CreateSurface(2 * f.width(), 2 * f.height(), SDL_PIXELFORMAT_XRGB8888);
			if (!src || !dst) {
				error = SDL_GetError();
				return;
			}
			for (int y = 0; y < f.height(); ++y) {
				std::memcpy(static_cast<uint8_t*>(src->pixels) + y * src->pitch, rgb.data() + y * f.width(),
				            static_cast<size_t>(f.width()) * 4);
			}
			pixels = int64_t{dst->w} * dst->h;
			return;
		}
		filter = std::make_unique<Av_filter_runner>(a == Anchor::epx ? "epx=n=2" : "super2xsai", f.width(), f.height());
		if (!filter->ok()) {
			error = filter->error();
			return;
		}
		filter->load(rgb.data());
		if (!filter->run()) {
			error = "the filter gave no frame";
			return;
		}
		pixels = int64_t{filter->out_width()} * filter->out_height();
	}
	~Anchor_run() {
		SDL_DestroySurface(src);
		SDL_DestroySurface(dst);
	}
	Anchor_run(const Anchor_run&) = delete;
	Anchor_run& operator=(const Anchor_run&) = delete;

	bool ok() const { return error.empty(); }
	bool frame() {
		if (filter) {
			return filter->run();
		}
		return SDL_BlitSurfaceScaled(src, nullptr, dst, nullptr, SDL_SCALEMODE_LINEAR);
	}
	std::string error;
	int64_t pixels = 0;

private:
	std::unique_ptr<Av_filter_runner> filter;
	SDL_Surface* src = nullptr;
	SDL_Surface* dst = nullptr;
};

// Our rate over the anchor's; 0 when the anchor cannot run.
double paired_ratio(Anchor a, const std::function<void()>& ours, int64_t our_pixels) {
	Anchor_run run(a);
	if (!run.ok()) {
		return 0;
	}
	return ::paired_ratio(
	    ours, our_pixels, [&] { return run.frame(); }, run.pixels);
}

void BM_Anchor(benchmark::State& state, Anchor a) {
	Anchor_run run(a);
	if (!run.ok()) {
		state.SkipWithError(("anchor skipped: " + run.error).c_str());
		return;
	}
	const auto start = std::chrono::steady_clock::now();
	for (auto _ : state) {
		benchmark::DoNotOptimize(run.frame());
	}
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	state.SetItemsProcessed(state.iterations() * run.pixels);
	state.counters["Mpix_per_s"] = static_cast<double>(state.iterations() * run.pixels) / 1e6 / seconds;
}

void BM_Classic(benchmark::State& state, Classic which, const char* format) {
	const Scaler_image& f = scaler_bench_frame();
	const Scaler_format_case* fc = nullptr;
	for (const auto& c : scaler_format_catalogue()) {
		if (std::string(c.name) == format) {
			fc = &c;
		}
	}
	Scaler_colour_state colours;
	prepare_scaler_colours(colours, *fc, scaler_bench_palette());
	Scaler_canvas canvas(scaler_bytes_per_pixel(fc->format), 2 * f.line_width(), 2 * f.rows());
	const Scaler_target target = canvas.target();
	const Scaler_source source = f.source();
	Scale2x_lines16 lines16;
	Scale2x_lines32 lines32;
	Bilinear_plus_lines triples;
	// The rectangle the window shows for the whole picture: its band on the
	// right and below included.
	const int w = f.width() + 4, h = f.height() + 4;
	auto once = [&] {
		switch (which) {
		case Classic::scale2x:
			if (fc->kind == Scaler_dest_kind::bits32) {
				scale2x_packed(colours, lines32, source, 0, 0, w, h, target);
			} else {
				scale2x_packed(fc->kind, colours, lines16, source, 0, 0, w, h, target);
			}
			break;
		case Classic::sai_2x:
			sai_scale(Sai_rules::sai_2x, fc->kind, colours, source, 0, 0, w, h, target);
			break;
		case Classic::super_eagle:
			sai_scale(Sai_rules::super_eagle, fc->kind, colours, source, 0, 0, w, h, target);
			break;
		case Classic::super_2xsai:
			sai_scale(Sai_rules::super_2xsai, fc->kind, colours, source, 0, 0, w, h, target);
			break;
		case Classic::bilinear_plus:
			bilinear_plus_scale(fc->kind, colours, triples, source, 0, 0, w, h, target);
			break;
		}
	};
	const auto start = std::chrono::steady_clock::now();
	for (auto _ : state) {
		once();
		benchmark::ClobberMemory();
	}
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	// BilinearPlus draws the picture's own pixels only; the others the band too.
	const int64_t per_frame =
	    which == Classic::bilinear_plus ? int64_t{4} * f.width() * f.height() : int64_t{4} * w * h;
	const double pixels = static_cast<double>(state.iterations() * per_frame);
	state.SetItemsProcessed(state.iterations() * per_frame);
	state.counters["Mpix_per_s"] = pixels / 1e6 / seconds;
	if (const double ratio = paired_ratio(anchor_of(which), once, per_frame); ratio > 0) {
		state.counters["x_anchor"] = ratio;
	} else {
		state.SetLabel("anchor missing");
	}
}
} // namespace

BENCHMARK_CAPTURE(BM_Anchor, epx_n2_libavfilter, Anchor::epx)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Classic, scale2x_565, Classic::scale2x, "RGB565")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Classic, scale2x_32, Classic::scale2x, "XRGB8888")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Anchor, super2xsai_libavfilter, Anchor::super2xsai)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Classic, sai_2x_565, Classic::sai_2x, "RGB565")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Classic, sai_2x_32, Classic::sai_2x, "XRGB8888")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Classic, super_eagle_565, Classic::super_eagle, "RGB565")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Classic, super_eagle_32, Classic::super_eagle, "XRGB8888")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Classic, super_2xsai_565, Classic::super_2xsai, "RGB565")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Classic, super_2xsai_32, Classic::super_2xsai, "XRGB8888")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Anchor, sdl_linear_blit, Anchor::sdl_linear)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Classic, bilinear_plus_565, Classic::bilinear_plus, "RGB565")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Classic, bilinear_plus_32, Classic::bilinear_plus, "XRGB8888")->Unit(benchmark::kMicrosecond);
