#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/game_object.h"
#include "shapes/shape_frame.h"

int Game_window::drop_object_on_map(Game_object* obj, int sx, int sy, int lift) {
	if (!obj || !map) {
		return 0;
	}
	// A higher lift shows 4 pixels up and left per level.
	const int tx = wrap_tile(scrolltx + (sx + 4 * lift) / c_tilesize);
	const int ty = wrap_tile(scrollty + (sy + 4 * lift) / c_tilesize);
	const Tile_pos spot = World_chunk::find_free_spot(Tile_pos(tx, ty, lift), 1, obj->get_shapenum(),
	                                                  obj->get_framenum(), 0);
	if (spot.x < 0) {
		return 0;
	}
	obj->move(spot.x, spot.y, spot.z);
	return 1;
}

bool Game_window::drop_object_at_lowest_lift(Game_object* obj, int sx, int sy) {
	constexpr int highest_lift = 11;
	for (int lift = 0; lift <= highest_lift; lift++) {
		if (drop_object_on_map(obj, sx, sy, lift) == 1) {
			return true;
		}
	}
	return false;
}
