// The view's answers to actors that moved, and the list of gliding actors.
#include "game/gamewin.h"

#include "actors/actor.h"
#include "objs/chunks.h"
#include "objs/tile_pos.h"
#include "world/world_map.h"

#include <algorithm>

bool Game_window::camera_actor_moved(Actor* actor, const Tile_pos& tile) {
	if (actor == nullptr || actor != camera_actor || map == nullptr) {
		return false;
	}
	World_chunk* chunk = map->get_chunk(tile.x / c_tiles_per_chunk, tile.y / c_tiles_per_chunk);
	const int tx = tile.x % c_tiles_per_chunk;
	const int ty = tile.y % c_tiles_per_chunk;
	const int roof = chunk->roof_above(tx, ty, tile.z);
	const int level = chunk->get_tile_level(tx, ty);
	if (roof != roof_lift || level != dungeon_level) {
		roof_lift = roof;
		dungeon_level = level;
		set_all_dirty();
	}
	scroll_into_view(tile);
	return true;
}

void Game_window::add_gliding_actor(Actor* actor) {
	if (actor == nullptr) {
		return;
	}
	const auto same = [actor](const std::weak_ptr<Game_object>& w) {
		const auto held = w.lock();
		return held.get() == actor;
	};
	std::erase_if(gliding, [](const std::weak_ptr<Game_object>& w) { return w.expired(); });
	if (std::none_of(gliding.begin(), gliding.end(), same)) {
		gliding.push_back(actor->weak_from_this());
	}
}

std::vector<Actor*> Game_window::gliding_actors() {
	std::vector<Actor*> list;
	std::erase_if(gliding, [](const std::weak_ptr<Game_object>& w) { return w.expired(); });
	for (const auto& w : gliding) {
		if (const auto held = w.lock()) {
			list.push_back(held->to_actor());
		}
	}
	return list;
}
