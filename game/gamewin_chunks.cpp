// Upkeep that follows actors as they move: the repaint of actors gliding
// between tiles, and the tidying of the chunks the Avatar left behind. A
// Friend Mode host keeps the chunks next to a guest's actor as they are and
// cleans them once nobody is near.
#include "actors/actor.h"
#include "friend/friend_session.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/egg_object.h"
#include "usecode/usecode_script.h"
#include "world/world_map.h"

#include <algorithm>
#include <iostream>

namespace {
// Lists gliding actors with their last screen rectangle and marks their old and new places dirty
// until the glide ends. When the Avatar changes chunk, the chunks around the old one are either
// reset at once or, if chunk_kept holds them back, queued in pending_chunk_cleanups. The queue is
// retried at the end of that same pass. A friend guest neither resets nor queues chunks.
constexpr int near_chunks = 3;
} // namespace

void Game_window::add_gliding_actor(Actor* actor) {
	if (actor == nullptr) {
		return;
	}
	// An actor already listed keeps its entry, and with it the rectangle that still has to be
	// repainted.
	for (const Gliding_actor& g : gliding_actors) {
		if (g.actor.lock().get() == actor) {
			return;
		}
	}
	// An actor that no shared pointer owns cannot be held weakly: this raises
	// the standard bad-weak-pointer error, as asked of the callers.
	std::weak_ptr<Game_object> held = actor->shared_from_this();
	gliding_actors.push_back(Gliding_actor{std::move(held), object_screen_rect(actor)});
}

void Game_window::update_gliding_actors() {
	std::vector<Gliding_actor> kept;
	kept.reserve(gliding_actors.size());
	for (Gliding_actor& g : gliding_actors) {
		// The lock keeps the object alive for this turn of the loop; an expired entry is dropped.
		const Game_object_shared obj = g.actor.lock();
		if (!obj) {
			continue;
		}
		const World_chunk* chunk = obj->get_chunk();
		if (chunk == nullptr || chunk->get_map() != map) {
			continue;
		}
		// Five pixels are added on each side: x 100 with width 20 becomes x 95 with width 30.
		const Rect grown{g.last.x - 5, g.last.y - 5, g.last.w + 10, g.last.h + 10};
		add_dirty(clip_to_win(grown));
		if (Actor* actor = obj->to_actor()) {
			add_dirty(clip_to_win(object_screen_rect(actor)));
			g.last = object_screen_rect(actor);
			int dx;
			int dy;
			// The test follows the repaint, so an actor whose glide has ended is still drawn at
			// its final place before it leaves the list.
			if (actor->glide_offset(dx, dy)) {
				kept.push_back(std::move(g));
			}
		} else {
			g.last = object_screen_rect(obj.get());
		}
	}
	gliding_actors = std::move(kept);
}

void Game_window::tidy_chunks_after_move(World_chunk* old_chunk, World_chunk* new_chunk) {
	if (old_chunk == nullptr || new_chunk == nullptr) {
		return;
	}
	effects->remove_weather(120);
	Usecode_script::halt_distant(Tile_pos(new_chunk->get_cx() * c_tiles_per_chunk,
	                                      new_chunk->get_cy() * c_tiles_per_chunk, 0),
	                             64);
	World_map* old_map = old_chunk->get_map();
	World_map* new_map = new_chunk->get_map();
	const bool same_map = old_map == new_map;
	const int old_num = old_map != nullptr ? old_map->get_num() : 0;
	if (!is_friend_guest()) {
		// Offsets from -3 to 3 both ways visit 49 chunks, wrapped at the map's edges.
		for (int dy = -near_chunks; dy <= near_chunks; ++dy) {
			for (int dx = -near_chunks; dx <= near_chunks; ++dx) {
				const int cx = wrap_chunk(old_chunk->get_cx() + dx);
				const int cy = wrap_chunk(old_chunk->get_cy() + dy);
				// After a change of map nothing is skipped, because coordinates on two maps cannot
				// be compared.
				if (same_map && chunks_near(cx, cy, new_chunk->get_cx(), new_chunk->get_cy())) {
					continue;
				}
				if (!chunk_kept(get_map(old_num), cx, cy, nullptr)) {
					reset_left_chunk(get_map(old_num), cx, cy);
					continue;
				}
				// Repeated moves can meet the same held chunk again, so map, cx and cy together
				// must be new to the queue.
				const bool queued =
				    std::any_of(pending_chunk_cleanups.begin(), pending_chunk_cleanups.end(),
				                [&](const Pending_cleanup& p) { return p.map == old_num && p.cx == cx && p.cy == cy; });
				if (!queued) {
					pending_chunk_cleanups.push_back(Pending_cleanup{old_num, cx, cy});
					std::cout << "Friend Mode: left chunk " << cx << "," << cy << " as is (a guest is near)"
					          << std::endl;
				}
			}
		}
		run_pending_chunk_cleanups();
	}
	if (same_map) {
		if (new_map != nullptr) {
			new_map->evict_superchunks(new_chunk->get_cx(), new_chunk->get_cy());
		}
	} else if (old_map != nullptr) {
		old_map->evict_superchunks(-1, -1);
	}
}

void Game_window::avatar_switched_chunks(World_chunk* old_chunk, World_chunk* new_chunk) {
	if (old_chunk != nullptr) {
		tidy_chunks_after_move(old_chunk, new_chunk);
	}
}

void Game_window::run_pending_chunk_cleanups() {
	if (pending_chunk_cleanups.empty() || is_friend_guest() || main_actor == nullptr) {
		return;
	}
	const World_chunk* reference = main_actor->get_chunk();
	std::vector<Pending_cleanup> kept;
	for (const Pending_cleanup& p : pending_chunk_cleanups) {
		World_map* owner = get_or_create_map(p.map);
		if (owner == nullptr) {
			continue;
		}
		// Here the Avatar's present chunk is passed as well, as he may have come back since the
		// chunk was queued.
		if (chunk_kept(get_map(p.map), p.cx, p.cy, reference)) {
			kept.push_back(p);
			continue;
		}
		// The range check must come before superchunk_of. An entry whose superchunk is not read in
		// leaves the queue without a reset.
		if (p.cx >= 0 && p.cx < c_num_chunks && p.cy >= 0 && p.cy < c_num_chunks &&
		    owner->is_superchunk_read(World_map::superchunk_of(p.cx, p.cy))) {
			std::cout << "Friend Mode: cleaned up chunk " << p.cx << "," << p.cy << " left while a guest was near"
			          << std::endl;
			reset_left_chunk(get_map(p.map), p.cx, p.cy);
		}
	}
	pending_chunk_cleanups = std::move(kept);
}
