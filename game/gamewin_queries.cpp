// The window's questions about where actors stand.
#include "game/gamewin.h"

#include "actors/actor.h"
#include "objs/tile_pos.h"

bool Game_window::within_reach_of_avatar(const Tile_pos& a, const Tile_pos& b) const {
	constexpr int leash = 64;
	if (main_actor == nullptr || main_actor->get_chunk() == nullptr) {
		return true;
	}
	const Tile_pos at = main_actor->get_tile_pos();
	const int to_b = at.distance_2d(b);
	return to_b <= leash || to_b < at.distance_2d(a);
}

bool Game_window::near_guest_actor(const Actor* actor) const {
	constexpr int near = 41;
	if (actor == nullptr || actor->get_chunk() == nullptr) {
		return false;
	}
	for (const Actor* guest : guest_actors) {
		if (guest != nullptr && guest != actor && guest->get_chunk() != nullptr &&
		    guest->map_number() == actor->map_number() && guest->distance_to(*actor) <= near) {
			return true;
		}
	}
	return false;
}
