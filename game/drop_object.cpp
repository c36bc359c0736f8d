/*
 * Places an object on the map at a screen point. The pixel becomes a tile, the space and the
 * Avatar's reach are tested, and only then is the object moved. An object that would lie wholly
 * out of sight is taken off again with result -1; 0 means refused before moving and 1 means
 * placed. The second method tries the lifts upward from 0 until one gives 1.
 */
#include "actors/actor.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/game_object.h"
#include "shapes/shape_frame.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"
#include "world/world_map.h"

#include <array>

int Game_window::drop_object_on_map(Game_object* obj, int sx, int sy, int lift) {
	if (!obj || !map) {
		return 0;
	}
	const bool cheating = cheat.hack_mover || cheat.map_edit_mode;
	// A higher lift shows 4 pixels up and left per level; the hot spot is a
	// tile's lower right pixel.
	const int tx = wrap_tile((sx + 4 * lift - 1) / c_tilesize + scrolltx);
	// With 8-pixel tiles, sy 100 at lift 2 gives (100 + 8 - 1) / 8 = 13 rows below scrollty.
	const int ty = wrap_tile((sy + 4 * lift - 1) / c_tilesize + scrollty);
	const Shape_info& info = obj->get_info();
	const int frame = obj->get_framenum();
	const int xtiles = std::max(info.get_3d_xtiles(frame), 1);
	const int ytiles = std::max(info.get_3d_ytiles(frame), 1);
	const int height = std::max(info.get_3d_height(), 1);
	int flags = 0x20;
	int max_drop = 5;
	if (cheating) {
		flags = 0x120;
		max_drop = std::max(lift - cheat.edit_lift, 0);
	}
	int rest = lift;
	// The object's tile is its lower right one: 3 tiles wide at tx 10, it covers 8 to 10.
	if (World_chunk::is_area_blocked(height, lift, wrap_tile(tx - xtiles + 1), wrap_tile(ty - ytiles + 1), xtiles,
	                                 ytiles, rest, flags, max_drop)) {
		return 0;
	}
	if (!cheating && main_actor != nullptr) {
		// A spot out of reach at its resting lift still counts if the Avatar stands higher and
		// reaches that tile at his own lift.
		if (!main_actor->can_reach_tile(Tile_pos(tx, ty, rest))) {
			if (main_actor->get_lift() <= rest ||
			    !main_actor->can_reach_tile(Tile_pos(tx, ty, main_actor->get_lift()))) {
				return 0;
			}
		}
	}
	obj->move(tx, ty, rest);
	// Hidden where fixed objects cover all five sample points.
	const Rect r = object_screen_rect(obj);
	if (r.w > 0 && r.h > 0) {
		const std::array<std::pair<int, int>, 5> points{{{r.x + 2, r.y + 2},
		                                                 {r.x + r.w - 3, r.y + 2},
		                                                 {r.x + 2, r.y + r.h - 3},
		                                                 {r.x + r.w - 3, r.y + r.h - 3},
		                                                 {r.x + r.w / 2, r.y + r.h / 2}}};
		bool hidden = true;
		for (const auto& [px, py] : points) {
			const Game_object* top = object_at_screen_point(px, py);
			if (top == nullptr || top == obj || top->is_movable()) {
				hidden = false;
				break;
			}
		}
		if (hidden) {
			Game_object_shared keep = obj->shared_from_this();
			obj->remove_self(&keep);
			return -1;
		}
	}
	// Eggs come after the hidden test, so an object taken back triggers none here.
	if (World_chunk* chunk = map->get_chunk(tx / c_tiles_per_chunk, ty / c_tiles_per_chunk)) {
		chunk->trigger_eggs(obj, tx, ty, rest, tx, ty);
	}
	if (obj == camera_actor && obj->get_chunk() != nullptr) {
		center_view_on(tx, ty, rest);
		paint_all();
	}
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
