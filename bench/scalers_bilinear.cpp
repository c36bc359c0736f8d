// The shared 320 x 200 frame through the filtering scaler's pairs 1 (8-bit
// to XRGB8888), 2 (XRGB8888 to XRGB8888) and 5 (8-bit to RGB565) at the
// sizes that take each of its paths (640 x 400 doubling, 640 x 480 the 12/5
// stretch, 320 x 240 the 6/5 one, 960 x 600 and 1920 x 1080 any factor), in
// output megapixels per second, beside SDL's linear scaled blit of an
// XRGB8888 copy of the frame to the same size. "x_sdl" is our rate over
// SDL's from frames of the two run in turn.
#include "imagewin/bilinear_scaler.h"
#include "support/paired_rate.h"
#include "support/scaler_harness.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

namespace {
struct Surface_deleter {
	void operator()(SDL_Surface* s) const { SDL_DestroySurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, Surface_deleter>;

// The frame with its band, as the window's draw surface holds it, in 8 bits
// with its palette, or through the palette in XRGB8888; `band` false gives
// the picture alone.
Surface frame_surface(SDL_PixelFormat format, bool band) {
	const Scaler_image& f = scaler_bench_frame();
	const Scaler_palette_bytes& p = scaler_bench_palette();
	const int o = band ? 0 : 4;
	const int w = band ? f.line_width() : f.width(), h = band ? f.rows() : f.height();
	Surface s(SDL_CreateSurface(w, h, format));
	if (!s) {
		return s;
	}
	if (format == SDL_PIXELFORMAT_INDEX8) {
		SDL_Palette* pal = SDL_CreateSurfacePalette(s.get());
		SDL_Color colours[256];
		for (int i = 0; i < 256; ++i) {
			colours[i] = {p[4 * i], p[4 * i + 1], p[4 * i + 2], 255};
		}
		SDL_SetPaletteColors(pal, colours, 0, 256);
	}
	for (int y = 0; y < h; ++y) {
		auto* row = static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
		for (int x = 0; x < w; ++x) {
			const uint8_t i = f.at(x + o, y + o);
			if (format == SDL_PIXELFORMAT_INDEX8) {
				row[x] = i;
			} else {
				const uint32_t v = uint32_t{p[4 * i]} << 16 | uint32_t{p[4 * i + 1]} << 8 | p[4 * i + 2];
				std::memcpy(row + 4 * x, &v, 4);
			}
		}
	}
	return s;
}

struct Sdl_linear {
	Surface src = frame_surface(SDL_PIXELFORMAT_XRGB8888, false);
	Surface dst;
	Sdl_linear(int w, int h) : dst(SDL_CreateSurface(w, h, SDL_PIXELFORMAT_XRGB8888)) {}
	bool frame() { return SDL_BlitSurfaceScaled(src.get(), nullptr, dst.get(), nullptr, SDL_SCALEMODE_LINEAR); }
};

void report(benchmark::State& state, std::chrono::steady_clock::time_point start, double pixels) {
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pixels));
	state.counters["Mpix_per_s"] = static_cast<double>(state.iterations()) * pixels / 1e6 / seconds;
}

void BM_Sdl_linear(benchmark::State& state) {
	const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
	Sdl_linear sdl(w, h);
	if (!sdl.src || !sdl.dst) {
		state.SkipWithError(SDL_GetError());
		return;
	}
	const auto start = std::chrono::steady_clock::now();
	for (auto _ : state) {
		benchmark::DoNotOptimize(sdl.frame());
	}
	report(state, start, double(w) * h);
}

void BM_Bilinear(benchmark::State& state, SDL_PixelFormat from, SDL_PixelFormat to) {
	const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
	static Corvath::BilinearScaler::Scaler bilinear;
	Surface src = frame_surface(from, true);
	Surface dst(SDL_CreateSurface(w, h, to));
	if (!src || !dst) {
		state.SkipWithError(SDL_GetError());
		return;
	}
	const Scaler_image& f = scaler_bench_frame();
	auto once = [&] {
		if (!bilinear.scale(src.get(), 4, 4, f.width(), f.height(), dst.get(), 0, 0, w, h, false)) {
			state.SkipWithError("the scaler refused the frame");
		}
	};
	const auto start = std::chrono::steady_clock::now();
	for (auto _ : state) {
		once();
		benchmark::ClobberMemory();
	}
	report(state, start, double(w) * h);
	Sdl_linear sdl(w, h);
	state.counters["x_sdl"] = paired_rate(once, double(w) * h, [&] { sdl.frame(); }, double(w) * h);
}

void sizes(benchmark::internal::Benchmark* b) {
	for (auto [w, h] : {std::pair{640, 400}, {640, 480}, {320, 240}, {960, 600}, {1920, 1080}}) {
		b->Args({w, h});
	}
	b->Unit(benchmark::kMicrosecond);
}
} // namespace

BENCHMARK(BM_Sdl_linear)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Bilinear, pair1_8_to_xrgb8888, SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_XRGB8888)->Apply(sizes);
BENCHMARK_CAPTURE(BM_Bilinear, pair2_xrgb8888_to_xrgb8888, SDL_PIXELFORMAT_XRGB8888, SDL_PIXELFORMAT_XRGB8888)
    ->Apply(sizes);
BENCHMARK_CAPTURE(BM_Bilinear, pair5_8_to_rgb565, SDL_PIXELFORMAT_INDEX8, SDL_PIXELFORMAT_RGB565)->Apply(sizes);
