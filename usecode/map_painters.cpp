/*
 * Draws one sprite frame into a render layer and centres that layer on the screen. The constructor
 * measures the frame; paint() makes the layer when there is none, draws the frame and then the
 * overlay into it, and places and shows it. The map's overlay marks the main actor's tile, turned
 * into frame pixels by a scale that depends on the game.
 */
#include "usecode/map_painters.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"

#include <cmath>

Paint_centered::Paint_centered(int shapenum) : shape(shapenum, 0, shape_file_sprites) {
	const Frame_lookup found = shape.lookup_frame();
	if (found.frame != nullptr) {
		// The origin takes a pixel of its own: 3 to its left and 4 to its right make a width of 8.
		width = found.frame->get_xleft() + found.frame->get_xright() + 1;
		height = found.frame->get_yabove() + found.frame->get_ybelow() + 1;
	}
}

Paint_centered::~Paint_centered() {
	Game_window* win = Game_window::get_instance();
	if (layer >= 0 && win != nullptr && win->get_win() != nullptr) {
		win->get_win()->remove_layer(layer);
	}
}

void Paint_centered::paint() {
	Game_window* gw = Game_window::get_instance();
	Image_window8* win = gw != nullptr ? gw->get_win() : nullptr;
	const Frame_lookup found = shape.lookup_frame();
	if (found.frame == nullptr || width <= 0 || height <= 0 || win == nullptr) {
		return;
	}
	if (layer < 0) {
		layer = win->create_layer("map", width, height, transparent, 0, z_order);
		if (layer < 0) {
			return;
		}
		win->set_layer_group(layer, layer_group);
	}
	Image_buffer8* buf = win->get_layer_buffer(layer);
	if (buf == nullptr) {
		return;
	}
	buf->clear_clip();
	buf->fill8(transparent);
	// The frame is drawn to the window's current paint buffer, so the layer's buffer stands in for
	// it until the overlay is done; a return in between would leave the window painting into the
	// layer.
	Image_buffer8* previous = gw->swap_paint_buffer(buf);
	shape.draw_at(found.frame->get_xleft(), found.frame->get_yabove());
	paint_overlay();
	gw->swap_paint_buffer(previous);
	const float s = win->layer_group_scale(layer_group);
	const int w = static_cast<int>(static_cast<float>(width) * s);
	const int h = static_cast<int>(static_cast<float>(height) * s);
	// A width of 320 at scale 2 becomes 640, which in a window 1024 wide starts at 192.
	win->set_layer_dest_rect(layer, (win->get_width() - w) / 2, (win->get_height() - h) / 2, w, h, false);
	win->set_layer_visible(layer, true);
	win->mark_layer_dirty(layer);
}

std::pair<int, int> Paint_map::place_pixel(int tx, int ty) {
	double px;
	double py;
	if (game_type == BLACK_GATE) {
		// Tile x 1605 gives 1605 / 16.05 + 5 = 105.
		px = tx / 16.05 + 5;
		py = ty / 15.95 + 4;
	} else if (game_type == SERPENT_ISLE) {
		px = tx * 0.0625 + 18;
		py = ty * 0.0625 + 9.4;
	} else {
		px = tx * 0.0625 + 5;
		py = ty * 0.0625 + 5;
	}
	return {static_cast<int>(std::lround(px)), static_cast<int>(std::lround(py))};
}

void Paint_map::paint_overlay() {
	Game_window* gw = Game_window::get_instance();
	Actor* avatar = gw != nullptr ? gw->get_main_actor() : nullptr;
	Game_window* win = gw;
	if (!show_place || avatar == nullptr || win->get_win() == nullptr || layer < 0) {
		return;
	}
	Image_buffer8* buf = win->get_win()->get_layer_buffer(layer);
	if (buf == nullptr) {
		return;
	}
	const Tile_pos t = avatar->get_tile_pos();
	const auto [px, py] = place_pixel(t.x, t.y);
	buf->fill8_rect(cross_colour, 1, 5, px, py - 2);
	buf->fill8_rect(cross_colour, 5, 1, px - 2, py);
}
