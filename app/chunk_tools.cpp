/*
 * Turns a pointer position into a chunk of the world map, then paints a pattern on that chunk or
 * changes its selection. Window points are first converted to game points, then to tiles by way of
 * the scroll position, then to chunks. Painting and selecting each remember the last chunk they
 * handled, so a drag can skip motions within it; reset_chunk_drag must run between drags, or a new
 * one could skip the chunk where the last ended.
 */
#include "app/chunk_tools.h"

#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "objs/chunks.h"
#include "tools/cheat.h"
#include "world/world_map.h"

#include <algorithm>
#include <iostream>
#include <utility>

namespace {
constexpr int world_tiles = 3072;
constexpr int tile_pixels = 8;
constexpr int chunk_tiles = 16;

struct Chunk_pos {
	int cx = -1;
	int cy = -1;
	bool operator==(const Chunk_pos&) const = default;
};
// The starting value -1, -1 equals no real chunk, so the first motion after a reset is handled.
Chunk_pos last_painted_chunk;
Chunk_pos last_selected_chunk;

int wrap_world_tile(int t) {
	// The remainder of a negative number is negative in C++, hence the added width: -1 becomes
	// 3071.
	return ((t % world_tiles) + world_tiles) % world_tiles;
}

void window_to_game(Game_window& gwin, int x, int y, int& gx, int& gy) {
	gx = x;
	gy = y;
	if (Image_window8* win = gwin.get_win()) {
		win->screen_to_game(x, y, false, gx, gy);
	}
}

Chunk_pos chunk_under(Game_window& gwin, float x, float y) {
	int gx = 0;
	int gy = 0;
	window_to_game(gwin, static_cast<int>(x), static_cast<int>(y), gx, gy);
	Chunk_pos pos;
	chunk_at_game_point(gx, gy, pos.cx, pos.cy);
	return pos;
}
} // namespace

void chunk_at_game_point(int gx, int gy, int& cx, int& cy) {
	Game_window* gwin = Game_window::get_instance();
	const int sx = gwin != nullptr ? gwin->get_scrolltx() : 0;
	const int sy = gwin != nullptr ? gwin->get_scrollty() : 0;
	// With gx 200 and scroll 3060 the tile is 25 + 3060 = 3085, wrapped to 13, which lies in chunk
	// 0.
	cx = wrap_world_tile(gx / tile_pixels + sx) / chunk_tiles;
	cy = wrap_world_tile(gy / tile_pixels + sy) / chunk_tiles;
}

void reset_chunk_drag() {
	last_painted_chunk = Chunk_pos{};
	last_selected_chunk = Chunk_pos{};
}

bool set_chunk_at_point(int pattern, int x, int y) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->get_map() == nullptr) {
		return false;
	}
	if (!cheat.map_edit_mode) {
		cheat.launch_map_editor();
	}
	// Tested again because launching the editor may leave the mode off.
	if (!cheat.map_edit_mode) {
		std::cout << "Chunks are painted only in map-edit mode." << std::endl;
		return false;
	}
	int gx = 0;
	int gy = 0;
	window_to_game(*gwin, x, y, gx, gy);
	std::cout << "Last drag pos: (" << gx << ", " << gy << ")" << std::endl;
	std::cout << "Set chunk (" << pattern << ")" << std::endl;
	if (pattern < 0 || pattern >= World_map::get_num_chunk_terrains()) {
		std::cout << "There is no chunk pattern " << pattern << "." << std::endl;
		return false;
	}
	int cx = 0;
	int cy = 0;
	chunk_at_game_point(gx, gy, cx, cy);
	gwin->get_map()->set_chunk_pattern(cx, cy, pattern);
	gwin->paint_all();
	return true;
}

void drag_paint_chunk(float x, float y, bool only_new) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	const Chunk_pos pos = chunk_under(*gwin, x, y);
	if (only_new && pos == last_painted_chunk) {
		return;
	}
	// Remembered before the painting, so a refused chunk is not tried again at every motion inside
	// it.
	last_painted_chunk = pos;
	// The window point is passed on, not the chunk found above, as set_chunk_at_point does its own
	// conversion.
	set_chunk_at_point(cheat.paint_chunk, static_cast<int>(x), static_cast<int>(y));
}

void drag_select_chunk(float x, float y, bool only_new, bool deselect) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->get_map() == nullptr) {
		return;
	}
	const Chunk_pos pos = chunk_under(*gwin, x, y);
	if (only_new && pos == last_selected_chunk) {
		return;
	}
	last_selected_chunk = pos;
	World_chunk* chunk = gwin->get_map()->get_chunk(pos.cx, pos.cy);
	if (deselect && chunk->get_mark()) {
		chunk->set_mark(false);
	} else {
		widen_chunk_bounds(chunk);
	}
	gwin->set_all_dirty();
}
