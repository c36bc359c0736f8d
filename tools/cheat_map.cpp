/*
 * Draws the world as one picture in a render layer and turns clicks on that picture back into
 * world tiles. The constructor picks the picture and takes its size. Paint creates the layer on
 * first use, redraws the whole of it and centres it in the window, so click_to_tile answers false
 * until a paint has made the layer. Destruction takes the layer down.
 */
#include "tools/cheat_map.h"

#include "actors/actor.h"
#include "files/utils.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeid.h"
#include "shapes/vga_file.h"
#include "world/world_map.h"

#include <cstdint>

namespace {
constexpr int cheat_map_world_tiles = 3072;
constexpr int map_layer_group = 7;
constexpr int map_z_order = 0x80001;
constexpr uint8_t transparent = 255;
constexpr uint8_t mark_colour = 50;
} // namespace

Cheat_map::Cheat_map() {
	Game_window* gwin = Game_window::get_instance();
	const int map_num = gwin != nullptr && gwin->get_map() != nullptr ? gwin->get_map()->get_num() : 0;
	if (file_exists("<PATCH>/minimaps.vga")) {
		archive = std::make_unique<Vga_file>(File_spec("<PATCH>/minimaps.vga"));
		frame = archive->get_frame(0, map_num);
		// A map number without a frame of its own falls back to frame 0 of the same archive.
		if (frame == nullptr) {
			frame = archive->get_frame(0, 0);
		}
	} else if (current_game != nullptr) {
		const Frame_lookup found =
		    ShapeID(current_game->get_shape("sprites/cheatmap"), 0, shape_file_game).lookup_frame();
		frame = found.frame;
		translucent = found.translucent;
	}
	if (frame != nullptr) {
		// The extents are counted from the frame's origin, and the origin pixel adds one: 10 to
		// the left and 20 to the right make 31.
		width = frame->get_xleft() + frame->get_xright() + 1;
		height = frame->get_yabove() + frame->get_ybelow() + 1;
	}
}

Cheat_map::~Cheat_map() {
	remove_layer();
}

void Cheat_map::remove_layer() {
	Game_window* gwin = Game_window::get_instance();
	if (layer >= 0 && gwin != nullptr && gwin->get_win() != nullptr) {
		gwin->get_win()->remove_layer(layer);
	}
	// With -1 a second call does nothing, and the next paint creates a new layer.
	layer = -1;
}

int Cheat_map::layer_to_tile(int l, int size) {
	// The half aims at the middle of a pixel. A size of 196 leaves 192 pixels at 16 tiles each, so
	// pixel 2 gives tile 8. Pixel 0, on the frame, gives -24, which the next line wraps to 3048.
	const double t = (static_cast<double>(l - 2) + 0.5) * cheat_map_world_tiles / (size - 4);
	return (static_cast<int16_t>(static_cast<int>(t)) + cheat_map_world_tiles) % cheat_map_world_tiles;
}

int Cheat_map::tile_to_layer(int t, int size) {
	// The division drops the fraction, and the 2-pixel frame is not added here: tile 1600 at size
	// 196 gives 100.
	return t * (size - 4) / cheat_map_world_tiles;
}

void Cheat_map::paint() {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (frame == nullptr || width <= 0 || height <= 0 || win == nullptr) {
		return;
	}
	if (layer < 0) {
		layer = win->create_layer("map", width, height, transparent, 0, map_z_order);
		if (layer < 0) {
			return;
		}
		win->set_layer_group(layer, map_layer_group);
	}
	Image_buffer8* buf = win->get_layer_buffer(layer);
	if (buf == nullptr) {
		return;
	}
	buf->clear_clip();
	buf->fill8(transparent);
	// The paint buffer has to be put back below, so a return added before that must restore it
	// too.
	Image_buffer8* previous = gwin->swap_paint_buffer(buf);
	const Shape_library* library = Shape_library::get_instance();
	if (translucent && library != nullptr && frame->is_rle()) {
		frame->draw_rle_translucent(buf, frame->get_xleft(), frame->get_yabove(), library->get_xforms(),
		                            library->get_xforms_count());
	} else {
		frame->draw(buf, frame->get_xleft(), frame->get_yabove());
	}
	if (const Actor* avatar = gwin->get_main_actor()) {
		const Tile_pos t = avatar->get_tile_pos();
		const int mx = tile_to_layer(t.x, width);
		const int my = tile_to_layer(t.y, height);
		// The two bars cross at (mx + 2, my + 2), which supplies the frame offset that
		// tile_to_layer leaves out.
		buf->fill8_rect(mark_colour, 1, 5, mx + 2, my);
		buf->fill8_rect(mark_colour, 5, 1, mx, my + 2);
	}
	gwin->set_paint_buffer(previous);
	const float s = win->layer_group_scale(map_layer_group);
	const int w = win->get_width();
	const int h = win->get_height();
	// At scale 2 a picture 196 wide covers 392 of a 640-wide window and starts at 124.
	win->set_layer_dest_rect(layer, static_cast<int>((static_cast<float>(w) - static_cast<float>(width) * s) * 0.5f),
	                         static_cast<int>((static_cast<float>(h) - static_cast<float>(height) * s) * 0.5f),
	                         static_cast<int>(static_cast<float>(width) * s),
	                         static_cast<int>(static_cast<float>(height) * s), false);
	win->set_layer_visible(layer, true);
	win->mark_layer_dirty(layer);
}

bool Cheat_map::click_to_tile(int x, int y, Tile_pos& tile) const {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win == nullptr || layer < 0 || !win->is_layer_visible(layer)) {
		return false;
	}
	int sx = 0;
	int sy = 0;
	win->game_to_screen(x, y, false, sx, sy);
	int lx = 0;
	int ly = 0;
	if (!win->screen_to_layer(layer, sx, sy, lx, ly)) {
		// On failure the caller's tile is left as it was.
		return false;
	}
	tile = Tile_pos(static_cast<int16_t>(layer_to_tile(lx, width)), static_cast<int16_t>(layer_to_tile(ly, height)), 0);
	return true;
}
