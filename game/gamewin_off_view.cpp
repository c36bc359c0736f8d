// Whether an object lies beyond the view, for fighters that drop far foes.
#include "game/gamewin.h"

#include "objs/game_object.h"
#include "schedules/combat_schedule.h"

namespace {
// Outside the range of tiles from first, count long, on the world that
// wraps at its size.
bool outside(int first, int count, int pos) {
	const int x0 = (first + c_num_tiles - 2) % c_num_tiles;
	const int x1 = x0 + count + 4;
	const int t = ((pos % c_num_tiles) + c_num_tiles) % c_num_tiles;
	if (x1 < c_num_tiles) {
		return t < x0 || t >= x1;
	}
	return !(t >= x0 || t < x1 % c_num_tiles);
}
} // namespace

bool is_off_view(const Game_window& gwin, const Game_object* obj) {
	if (obj == nullptr) {
		return true;
	}
	const Tile_pos t = obj->get_tile_pos();
	const int wide = (gwin.get_game_width() + 7) / 8;
	const int high = (gwin.get_game_height() + 7) / 8;
	return outside(gwin.get_scrolltx(), wide, t.x) || outside(gwin.get_scrollty(), high, t.y);
}
