// Whether a bed or a seat is free: who stands on a piece of furniture, and
// whether an actor fits on the tile in front of a chair.
#include "actors/actor.h"
#include "objs/chunks.h"
#include "objs/game_object.h"
#include "objs/tile_pos.h"
#include "shapes/shapeinf/shape_info.h"

namespace {
// The frames (low four bits) of an actor seated or sitting down.
constexpr int seated_pose = 10;
constexpr int sitting_down_pose = 11;
constexpr int move_walk = 0x20;
constexpr int floor_band = 5;

// The one-tile step toward each of the four facings of a frame.
constexpr int quarter_dx[4] = {0, 1, 0, -1};
constexpr int quarter_dy[4] = {-1, 0, 1, 0};
} // namespace

bool Game_object::footprint_taken_by_other(const Actor* ignore) const {
	Actor_vector near;
	search_nearby_actors(near, c_any_shapenum, 2);
	const Tile_rect foot = ground_rect();
	const int band = get_lift() / floor_band;
	for (const Actor* a : near) {
		if (a == ignore || a == this) {
			continue;
		}
		const Tile_pos t = a->get_tile_pos();
		if (t.z / floor_band == band && foot.has_world_point(t.x, t.y)) {
			return true;
		}
	}
	return false;
}

bool Game_object::front_tile_blocked(const Actor* actor) const {
	const Tile_pos at = get_tile_pos();
	const int q = get_framenum() % 4;
	const Tile_pos front(wrap_tile(at.x + quarter_dx[q]), wrap_tile(at.y + quarter_dy[q]), at.z);
	return Tile_pos::seat_blocked(front, actor);
}

bool Tile_pos::seat_blocked(const Tile_pos& tile, const Actor* actor) {
	Actor_vector near;
	Game_object::search_nearby_actors_at(near, tile, c_any_shapenum, 1);
	for (const Actor* a : near) {
		if (a == actor) {
			continue;
		}
		const Tile_pos t = a->get_tile_pos();
		const int pose = a->get_framenum() & 15;
		if (t.x == tile.x && t.y == tile.y && (pose == seated_pose || pose == sitting_down_pose)) {
			return true;
		}
	}
	if (actor == nullptr) {
		return true;
	}
	const Tile_pos own = actor->get_tile_pos();
	if (own.x == tile.x && own.y == tile.y) {
		return false;
	}
	Tile_pos test = tile;
	return World_chunk::is_blocked_at(test, actor->get_info().get_3d_height(), move_walk, 0, -1);
}
