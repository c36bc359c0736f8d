/*
 * Turns a window point and a lift into a map tile, tests the object's footprint there for room and
 * only then moves the object in.
 */
#include "app/drag_drop.h"

#include "game/gamewin.h"
#include "objs/chunks.h"
#include "shapes/shapeinf/shape_info.h"

#include <algorithm>

bool drop_object_at(const Game_object_shared& obj, int x, int y, int lift) {
	constexpr int world_tiles = 3072;
	Game_window* gwin = Game_window::get_instance();
	if (!obj || gwin == nullptr || obj->get_chunk() != nullptr || obj->get_owner() != nullptr) {
		return false;
	}
	if (x < 0 || y < 0 || x >= gwin->get_game_width() || y >= gwin->get_game_height() || lift < 0 || lift > 255) {
		return false;
	}
	// With x 100 and lift 5 this is (100 + 20) / 8 = 15 tiles from the scroll position, wrapped at
	// the world's edge.
	const int tx = ((x + 4 * lift) / 8 + gwin->get_scrolltx()) % world_tiles;
	const int ty = ((y + 4 * lift) / 8 + gwin->get_scrollty()) % world_tiles;
	const Shape_info& info = obj->get_info();
	const int xtiles = info.get_3d_xtiles(obj->get_framenum());
	const int ytiles = info.get_3d_ytiles(obj->get_framenum());
	int new_lift = lift;
	// The footprint reaches back from its last tile, tx and ty, hence the + 1.
	if (World_chunk::is_area_blocked(std::max(info.get_3d_height(), 1), lift, tx - xtiles + 1, ty - ytiles + 1, xtiles,
	                                 ytiles, new_lift, 0x60, lift, 0)) {
		return false;
	}
	obj->move(tx, ty, lift);
	return true;
}
