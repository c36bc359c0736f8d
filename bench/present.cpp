// One presented frame of the 320 x 200 game picture, through the window and
// through the scaler stage alone, beside SDL's own scaling of the same picture.
#include "conf/config_store.h"
#include "imagewin/image_window8.h"
#include "imagewin/interlace_scaler.h"
#include "imagewin/point_scaler.h"
#include "imagewin/scaler_colour.h"
#include "imagewin/scaler_entry.h"
#include "imagewin/scaler_registry.h"

#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

namespace {
// Measures the cost of enlarging and showing one 8-bit picture, first as whole frames through a
// window, then as a scaling step between two surfaces. The window benchmarks ask for SDL video
// here and skip themselves if it failed; the start is tried once per process and its result kept.
// The stage benchmarks work on plain surfaces held by Stage_input and open no window. Pictures,
// palettes and windows are prepared before the timed loops.
bool video_ready() {
	static const bool ready = [] {
		setenv("SDL_VIDEO_DRIVER", "dummy", 0);
		return SDL_InitSubSystem(SDL_INIT_VIDEO);
	}();
	return ready;
}

// The cast keeps the low eight bits, so values wrap: i = 37 gives 259, stored as 3. Colour 1 takes
// bytes 3 to 5, that is 21, 28 and 35.
void test_palette(uint8_t rgb[768]) {
	for (int i = 0; i < 768; ++i) {
		rgb[i] = static_cast<uint8_t>(i * 7);
	}
}

// Covers the border as well as the picture, since coordinates start at minus the offset: with an
// offset of 4 and a width of 328, x runs from -4 to 323. The cast wraps negative results, so x =
// -1, y = 0 stores 255.
void paint(Image_buffer8& buf) {
	for (int y = -buf.get_offset_y(); y < buf.get_height() - buf.get_offset_y(); ++y) {
		for (int x = -buf.get_offset_x(); x < buf.get_width() - buf.get_offset_x(); ++x) {
			buf.put_pixel8(static_cast<uint8_t>(x ^ y), x, y);
		}
	}
}

std::unique_ptr<Image_window8> make_window(int w, int h, int scaler) {
	// Frames as fast as they go, as the reference renders them.
	static Config_store settings;
	settings.set_int("config/video/vsync", 0, false);
	// The global keeps pointing at the store after this function returns, so the store has to be
	// static.
	config = &settings;
	std::ostringstream quiet;
	auto* old = std::cout.rdbuf(quiet.rdbuf());
	auto* old_err = std::cerr.rdbuf(quiet.rdbuf());
	auto win = std::make_unique<Image_window8>(w, h, 320, 200, 2, false, scaler, 2, Scalers::point);
	// Both streams must get their own buffers back before quiet is destroyed, or later output
	// would go through a dangling pointer.
	std::cout.rdbuf(old);
	std::cerr.rdbuf(old_err);
	return win;
}

// The whole frame: scaler stage, fill stage, texture copy and present.
void BM_Show(benchmark::State& state, int scaler) {
	if (!video_ready()) {
		state.SkipWithError("no SDL video");
		return;
	}
	auto win = make_window(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), scaler);
	uint8_t rgb[768];
	test_palette(rgb);
	win->set_palette(rgb, 255, 100);
	paint(*win->get_ibuf());
	std::ostringstream quiet;
	auto* old_err = std::cerr.rdbuf(quiet.rdbuf());
	for (auto _ : state) {
		win->show_all();
	}
	// Restored only after the loop, so anything show_all writes to cerr meanwhile lands in memory
	// and not on the terminal.
	std::cerr.rdbuf(old_err);
	state.SetItemsProcessed(state.iterations());
	state.SetLabel("frames/s");
}

// SDL's own texture scaling of the same picture: upload the 320 x 200 frame
// and let the renderer stretch it over the window.
void BM_Sdl_texture_reference(benchmark::State& state) {
	if (!video_ready()) {
		state.SkipWithError("no SDL video");
		return;
	}
	const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
	SDL_Window* window = SDL_CreateWindow("", w, h, 0);
	SDL_Renderer* renderer = SDL_CreateRenderer(window, nullptr);
	SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, 320, 200);
	SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_NEAREST);
	SDL_Surface* frame = SDL_CreateSurface(320, 200, SDL_PIXELFORMAT_INDEX8);
	SDL_Palette* palette = SDL_CreateSurfacePalette(frame);
	std::vector<SDL_Color> colours(256);
	for (int i = 0; i < 256; ++i) {
		colours[static_cast<size_t>(i)] = {static_cast<Uint8>(i * 7), static_cast<Uint8>(i * 7 + 1),
		                                   static_cast<Uint8>(i * 7 + 2), 255};
	}
	SDL_SetPaletteColors(palette, colours.data(), 0, 256);
	for (int y = 0; y < 200; ++y) {
		for (int x = 0; x < 320; ++x) {
			static_cast<uint8_t*>(frame->pixels)[y * frame->pitch + x] = static_cast<uint8_t>(x ^ y);
		}
	}
	for (auto _ : state) {
		// The surface handed out by the lock belongs to the texture, so it is not destroyed here.
		// Its old contents are not guaranteed, so the whole frame is blitted on each pass. The
		// blit also turns palette indices into XRGB8888 pixels.
		SDL_Surface* locked = nullptr;
		SDL_LockTextureToSurface(texture, nullptr, &locked);
		SDL_BlitSurface(frame, nullptr, locked, nullptr);
		SDL_UnlockTexture(texture);
		SDL_RenderClear(renderer);
		SDL_RenderTexture(renderer, texture, nullptr, nullptr);
		SDL_RenderPresent(renderer);
	}
	state.SetItemsProcessed(state.iterations());
	state.SetLabel("frames/s");
	SDL_DestroySurface(frame);
	// The texture goes before the renderer that made it, and the renderer before its window.
	SDL_DestroyTexture(texture);
	SDL_DestroyRenderer(renderer);
	SDL_DestroyWindow(window);
}

// The scaler stage alone into a target of each pixel format, beside SDL's
// software scaling of the same picture into the same target.
struct Stage_input {
	SDL_Surface* src;
	SDL_Surface* dst;
	Stage_input(int w, int h, SDL_PixelFormat format) {
		// 328 x 208 is the 320 x 200 picture with a band of 4 pixels on each side, so the picture
		// starts at (4, 4).
		src = SDL_CreateSurface(328, 208, SDL_PIXELFORMAT_INDEX8);
		SDL_Palette* p = SDL_CreateSurfacePalette(src);
		std::vector<SDL_Color> colours(256);
		for (int i = 0; i < 256; ++i) {
			colours[static_cast<size_t>(i)] = {static_cast<Uint8>(i), static_cast<Uint8>(255 - i),
			                                   static_cast<Uint8>(i / 2), 255};
		}
		SDL_SetPaletteColors(p, colours.data(), 0, 256);
		for (int y = 0; y < 208; ++y) {
			for (int x = 0; x < 328; ++x) {
				static_cast<uint8_t*>(src->pixels)[y * src->pitch + x] = static_cast<uint8_t>(x ^ y);
			}
		}
		dst = SDL_CreateSurface(w, h, format);
	}
	~Stage_input() {
		SDL_DestroySurface(src);
		SDL_DestroySurface(dst);
	}
};

// Any code but 565 gives the 32-bit format.
SDL_PixelFormat format_of(int64_t code) {
	return code == 565 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_XRGB8888;
}

void BM_Point_stage(benchmark::State& state) {
	const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
	Stage_input in(w, h, format_of(state.range(2)));
	Corvath::PointScaler point;
	for (auto _ : state) {
		point.scale(in.src, 4, 4, 320, 200, in.dst, 0, 0, w, h, false);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations());
}

void BM_Interlaced_stage(benchmark::State& state) {
	// Whole-factor enlargement of the picture with its band, as the window does.
	const int s = static_cast<int>(state.range(0));
	Stage_input in(328 * s, 208 * s, format_of(state.range(1)));
	const SDL_PixelFormatDetails* d = SDL_GetPixelFormatDetails(in.dst->format);
	// Has to come before the tables: build_lut32 is passed only the array to fill, so the format
	// and the palette are handed over here.
	Scaler_colour::refresh(Scaler_dest_kind::rgb565, *d, SDL_GetSurfacePalette(in.src));
	// Pixel type and table entry must match the target's pixel size, 2 bytes for RGB565 and 4 for
	// XRGB8888. Each table is filled before its loop, so only the scaling is timed.
	if (d->bytes_per_pixel == 2) {
		uint16_t lut[256];
		Scaler_colour::build_lut16(Scaler_dest_kind::rgb565, lut);
		for (auto _ : state) {
			interlace_scale<uint16_t>(static_cast<const uint8_t*>(in.src->pixels), in.src->pitch, 0, 0, 320, 200,
			                          static_cast<uint8_t*>(in.dst->pixels), in.dst->pitch, s, lut);
			benchmark::ClobberMemory();
		}
	} else {
		uint32_t lut[256];
		Scaler_colour::build_lut32(lut);
		for (auto _ : state) {
			interlace_scale<uint32_t>(static_cast<const uint8_t*>(in.src->pixels), in.src->pitch, 0, 0, 320, 200,
			                          static_cast<uint8_t*>(in.dst->pixels), in.dst->pitch, s, lut);
			benchmark::ClobberMemory();
		}
	}
	state.SetItemsProcessed(state.iterations());
}

void BM_Sdl_blit_scaled_reference(benchmark::State& state) {
	const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
	Stage_input in(w, h, format_of(state.range(2)));
	// SDL converts the format and scales in two steps for an 8-bit source;
	// the same conversion is part of the engine's scaler stage.
	const SDL_Rect from{4, 4, 320, 200};
	for (auto _ : state) {
		SDL_BlitSurfaceScaled(in.src, &from, in.dst, nullptr, SDL_SCALEMODE_NEAREST);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK_CAPTURE(BM_Show, point, 0)
    ->Args({640, 400})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Show, interlaced, 1)
    ->Args({640, 400})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_Sdl_texture_reference)->Args({640, 400})->Args({1920, 1080})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Point_stage)
    ->Args({640, 400, 565})
    ->Args({640, 400, 8888})
    ->Args({1920, 1080, 565})
    ->Args({1920, 1080, 8888})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sdl_blit_scaled_reference)
    ->Args({640, 400, 565})
    ->Args({640, 400, 8888})
    ->Args({1920, 1080, 565})
    ->Args({1920, 1080, 8888})
    ->Unit(benchmark::kMicrosecond);
// The arguments are factor and format, not width and height: factor 2 gives a 656 x 416 target,
// factor 5 one of 1640 x 1040.
BENCHMARK(BM_Interlaced_stage)
    ->Args({2, 565})
    ->Args({2, 8888})
    ->Args({5, 565})
    ->Args({5, 8888})
    ->Unit(benchmark::kMicrosecond);
