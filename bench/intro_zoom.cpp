// One frame of the intro's zoom: the point scaler's arbitrary-factor scaling
// of a rectangle of the 320 x 200 picture onto the whole picture, copied to
// the window's buffer and presented; beside it SDL's own nearest-neighbour
// scaling of the same surfaces. A frame must stay well under the zoom's 5 ms
// step, or the zoom drops frames.
#include "conf/config_store.h"
#include "gamemgr/bg_intro.h"
#include "imagewin/arb_scaler.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/scaler_registry.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>

namespace {
// The lambda runs on the first call only; later calls return the stored result, so a failed start
// is not tried again. The last argument 0 of setenv leaves a driver already set in the environment
// as it is.
bool video_ready() {
	static const bool ready = [] {
		setenv("SDL_VIDEO_DRIVER", "dummy", 0);
		return SDL_InitSubSystem(SDL_INIT_VIDEO);
	}();
	return ready;
}

// The settings are static because the global config keeps their address after this returns. Vsync
// is set to 0 before the window is built, so that waiting for a display refresh does not enter the
// timings.
std::unique_ptr<Image_window8> make_window() {
	static Config_store settings;
	settings.set_int("config/video/vsync", 0, false);
	config = &settings;
	// Both streams must get their old buffers back before quiet goes out of scope, or they would
	// write through a dangling pointer.
	std::ostringstream quiet;
	auto* old = std::cout.rdbuf(quiet.rdbuf());
	auto* old_err = std::cerr.rdbuf(quiet.rdbuf());
	auto win = std::make_unique<Image_window8>(640, 400, 320, 200, 2, false, Scalers::point, 2, Scalers::point);
	std::cout.rdbuf(old);
	std::cerr.rdbuf(old_err);
	return win;
}

// Each surface wraps the pixels of its Image_buffer8 rather than copying them, so whatever is
// scaled into dst can be read at once from destination. The buffers must therefore outlive the
// surfaces.
struct Zoom_surfaces {
	Image_buffer8 source{320, 200};
	Image_buffer8 destination{320, 200};
	SDL_Surface* src = nullptr;
	SDL_Surface* dst = nullptr;
	Zoom_surfaces() {
		for (int y = 0; y < 200; ++y) {
			for (int x = 0; x < 320; ++x) {
				// The cast keeps the low eight bits: at x = 300, y = 5 the XOR is 297, stored as
				// 41.
				source.put_pixel8(static_cast<uint8_t>(x ^ y), x, y);
			}
		}
		// The pitch is the buffer's own line width, which need not be 320; at one byte a pixel it
		// is also the length in bytes.
		src = SDL_CreateSurfaceFrom(320, 200, SDL_PIXELFORMAT_INDEX8, source.get_pixels(), source.get_line_width());
		dst = SDL_CreateSurfaceFrom(320, 200, SDL_PIXELFORMAT_INDEX8, destination.get_pixels(),
		                            destination.get_line_width());
		// The same colours on both sides, so that SDL copies the indices.
		if (SDL_Palette* palette = SDL_CreateSurfacePalette(src)) {
			for (int i = 0; i < palette->ncolors; ++i) {
				// Blue wraps past 255 (i = 100 gives 300, stored as 44), but red equals i, so no
				// two entries are alike.
				palette->colors[i] = SDL_Color{static_cast<Uint8>(i), static_cast<Uint8>(255 - i),
				                               static_cast<Uint8>(i * 3), 255};
			}
			// Palettes are reference counted, so dst keeps this one when src is destroyed first.
			SDL_SetSurfacePalette(dst, palette);
		}
	}
	~Zoom_surfaces() {
		SDL_DestroySurface(src);
		SDL_DestroySurface(dst);
	}
};

// The middle of the closing zoom: a 160 x 100 rectangle doubled.
constexpr int zoom_frame = 80;

void BM_Zoom_frame_point_scaler(benchmark::State& state) {
	if (!video_ready()) {
		state.SkipWithError("no SDL video");
		return;
	}
	auto win = make_window();
	Zoom_surfaces z;
	const Corvath::ArbScaler* point = Scaler_registry::entry(Scaler_registry::index_of("Point"))->arb;
	const Bg_intro::Rect r = Bg_intro::closing_zoom_source(zoom_frame);
	for (auto _ : state) {
		point->scale_surface(z.src, r.x, r.y, r.w, r.h, z.dst, 0, 0, 320, 200, true);
		// Reads the pixels just scaled, since z.dst draws into this buffer's memory.
		win->get_ibuf()->copy_from(&z.destination, 0, 0);
		win->fill_guard_band();
		win->show_all();
		benchmark::DoNotOptimize(z.destination.get_pixels());
	}
}
BENCHMARK(BM_Zoom_frame_point_scaler)->Unit(benchmark::kMicrosecond);

void BM_Zoom_frame_sdl_nearest(benchmark::State& state) {
	if (!video_ready()) {
		state.SkipWithError("no SDL video");
		return;
	}
	auto win = make_window();
	Zoom_surfaces z;
	const Bg_intro::Rect r = Bg_intro::closing_zoom_source(zoom_frame);
	const SDL_Rect from{r.x, r.y, r.w, r.h};
	const SDL_Rect to{0, 0, 320, 200};
	// One trial blit outside the timing reports a failure, so the loop can ignore the result of
	// the same call.
	if (!SDL_BlitSurfaceScaled(z.src, &from, z.dst, &to, SDL_SCALEMODE_NEAREST)) {
		state.SkipWithError(SDL_GetError());
		return;
	}
	for (auto _ : state) {
		SDL_BlitSurfaceScaled(z.src, &from, z.dst, &to, SDL_SCALEMODE_NEAREST);
		win->get_ibuf()->copy_from(&z.destination, 0, 0);
		win->fill_guard_band();
		win->show_all();
		benchmark::DoNotOptimize(z.destination.get_pixels());
	}
}
BENCHMARK(BM_Zoom_frame_sdl_nearest)->Unit(benchmark::kMicrosecond);

// The scaling alone, both ways.
void BM_Zoom_scale_only(benchmark::State& state, bool sdl) {
	// Only surfaces in memory are used here, so neither a window nor the video check is needed.
	Zoom_surfaces z;
	const Corvath::ArbScaler* point = Scaler_registry::entry(Scaler_registry::index_of("Point"))->arb;
	const Bg_intro::Rect r = Bg_intro::closing_zoom_source(zoom_frame);
	const SDL_Rect from{r.x, r.y, r.w, r.h};
	const SDL_Rect to{0, 0, 320, 200};
	if (sdl && !SDL_BlitSurfaceScaled(z.src, &from, z.dst, &to, SDL_SCALEMODE_NEAREST)) {
		state.SkipWithError(SDL_GetError());
		return;
	}
	for (auto _ : state) {
		if (sdl) {
			SDL_BlitSurfaceScaled(z.src, &from, z.dst, &to, SDL_SCALEMODE_NEAREST);
		} else {
			point->scale_surface(z.src, r.x, r.y, r.w, r.h, z.dst, 0, 0, 320, 200, true);
		}
		benchmark::DoNotOptimize(z.destination.get_pixels());
	}
}
BENCHMARK_CAPTURE(BM_Zoom_scale_only, point_scaler, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Zoom_scale_only, sdl_nearest, true)->Unit(benchmark::kMicrosecond);
} // namespace
