#include "support/paint_fixtures.h"

#include "actors/main_actor.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "imagewin/screenshot.h"

#include <SDL3/SDL.h>

#include <algorithm>

namespace test_support {

const std::vector<World_shape>& paint_shapes() {
	static const std::vector<World_shape> shapes = [] {
		std::vector<World_shape> all = world_files_shapes();
		all.push_back({.shape = paint_shape::bright_lamp,
		               .light_source = true,
		               .colour = 31,
		               .frame_lights = {{0, 2}}});
		return all;
	}();
	return shapes;
}

std::vector<const Game_object*>& Logged_object::log() {
	static std::vector<const Game_object*> painted;
	return painted;
}

void Logged_object::paint() {
	log().push_back(this);
	Ireg_game_object::paint();
}

int times_painted(const Game_object* obj) {
	const auto& log = Logged_object::log();
	return static_cast<int>(std::count(log.begin(), log.end(), obj));
}

Paint_world::Paint_world(int width, int height, int game) : Synthetic_world(width, height, paint_shapes(), game) {}

Image_buffer8& Paint_world::buffer() {
	return *window().get_win()->get_ib8();
}

uint8_t Paint_world::pixel(int x, int y) {
	return buffer().get_pixel8(x, y);
}

std::vector<uint8_t> Paint_world::visible_pixels() {
	const int w = window().get_game_width();
	const int h = window().get_game_height();
	std::vector<uint8_t> pixels;
	pixels.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
	for (int y = 0; y < h; y++) {
		for (int x = 0; x < w; x++) {
			pixels.push_back(buffer().get_pixel8(x, y));
		}
	}
	return pixels;
}

namespace {
constexpr int c_scene_water = 1; // pattern number of all-water chunks
} // namespace

void describe_scene_terrain(Synthetic_world& world) {
	// The chunks just west of the seam are water; east of it, grass.
	for (int cy = 5; cy < 9; cy++) {
		world.set_chunk_pattern(190, cy, c_scene_water);
		world.set_chunk_pattern(191, cy, c_scene_water);
	}
}

void build_scene(Synthetic_world& world, const Scene_options& options) {
	namespace ws = world_shape;
	Game_window& gwin = world.window();
	// Walls whose 3 x 3 footprints reach over the seam and over the edge of
	// chunks 0 and 1, with a pillar on a crate (stacked lifts) between.
	world.place(ws::wall, 1, 110);
	world.place(ws::wall, 17, 112);
	world.place(ws::wall, 3066, 116);
	world.place(ws::crate, 9, 114);
	world.place(ws::pillar, 9, 114, 2);
	world.place(paint_shape::bright_lamp, 5, 104);
	// The Avatar stands under a roof at lift 5, which is not painted: the
	// building is open. A second roof piece stands away from the Avatar,
	// also at lift 5, and is hidden with it; one at lift 4 stays.
	world.place(ws::roof, 12, 106, 5);
	world.place(ws::roof, 2, 120, 5);
	world.place(ws::slab, 14, 120, 4);
	world.place_avatar(10, 104, 0);
	gwin.set_skip_lift(options.roof_level);
	gwin.set_scroll_tile(options.scroll_x, options.scroll_y);
	gwin.paint_all();
}

uint32_t pixel_checksum(const std::vector<uint8_t>& pixels) {
	uint32_t hash = 2166136261u;
	for (const uint8_t b : pixels) {
		hash = (hash ^ b) * 16777619u;
	}
	return hash;
}

bool write_scene_png(Game_window& gwin, const std::string& path) {
	Image_window8* win = gwin.get_win();
	if (win == nullptr) {
		return false;
	}
	Image_buffer8* ib = win->get_ib8();
	const int w = gwin.get_game_width();
	const int h = gwin.get_game_height();
	SDL_Surface* surface = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_INDEX8);
	if (surface == nullptr) {
		return false;
	}
	SDL_Palette* palette = SDL_CreateSurfacePalette(surface);
	if (palette != nullptr) {
		SDL_Color colours[256];
		for (int i = 0; i < 256; i++) {
			// Spread the indices over the colour cube so neighbours differ.
			colours[i] = SDL_Color{static_cast<Uint8>((i * 97) & 0xff), static_cast<Uint8>((i * 57) & 0xff),
			                       static_cast<Uint8>((i * 23) & 0xff), 255};
		}
		SDL_SetPaletteColors(palette, colours, 0, 256);
	}
	auto* pixels = static_cast<uint8_t*>(surface->pixels);
	for (int y = 0; y < h; y++) {
		for (int x = 0; x < w; x++) {
			pixels[static_cast<size_t>(y) * static_cast<size_t>(surface->pitch) + static_cast<size_t>(x)] =
			    ib->get_pixel8(x, y);
		}
	}
	SDL_IOStream* out = SDL_IOFromFile(path.c_str(), "wb");
	bool ok = out != nullptr && write_png(surface, out, 0);
	if (out != nullptr) {
		ok = SDL_CloseIO(out) && ok;
	}
	SDL_DestroySurface(surface);
	return ok;
}

} // namespace test_support
