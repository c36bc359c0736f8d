/*
 * Moves the Avatar and keeps its surroundings up to date. A move that ends in a different chunk
 * goes through switched_chunks, which prepares the caches around the new chunk before it informs
 * the game window; the roof is compared after that. The timer serves one source at a time: a
 * running action first, then a script or paralysis, which only wait, and last the schedule.
 */
#include "actors/main_actor.h"

#include "game/gamewin.h"
#include "objs/chunk_cache.h"
#include "objs/chunks.h"
#include "schedules/schedule.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdlib>

Main_actor::Main_actor(const std::string& nm, int shapenum, int num, int uc) : Actor(nm, shapenum, num, uc) {}

void Main_actor::move(int newtx, int newty, int newlift, int newmap) {
	// Read before the move, since afterwards get_chunk gives the new chunk.
	World_chunk* old_chunk = get_chunk();
	move_as_object(newtx, newty, newlift, newmap);
	World_chunk* new_chunk = get_chunk();
	if (new_chunk == nullptr) {
		return;
	}
	if (new_chunk != old_chunk) {
		switched_chunks(old_chunk, new_chunk);
	}
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	const int tx = get_tx();
	const int ty = get_ty();
	const int roof = new_chunk->roof_above(tx, ty, get_lift());
	if (roof != gwin->get_roof_lift()) {
		gwin->set_roof_lift(roof);
		gwin->set_dungeon_level(new_chunk->get_tile_level(tx, ty));
	}
}

void Main_actor::switched_chunks(World_chunk* old_chunk, World_chunk* new_chunk) {
	World_map* map = new_chunk->get_map();
	const int ncx = new_chunk->get_cx();
	const int ncy = new_chunk->get_cy();
	const auto visit = [map](int cx, int cy) {
		// The block of chunks is cut off at the world's edge, not wrapped.
		if (cx < 0 || cy < 0 || cx >= c_num_chunks || cy >= c_num_chunks) {
			return;
		}
		if (World_chunk* chunk = map->get_chunk(cx, cy); chunk->get_cache() == nullptr) {
			chunk->need_cache();
		}
	};
	int dx = 0;
	int dy = 0;
	bool borders = false;
	// Chunk coordinates compare only within one map; after a change of map the whole 3 by 3 block
	// is visited.
	if (old_chunk != nullptr && old_chunk->get_map() == map) {
		dx = ncx - old_chunk->get_cx();
		dy = ncy - old_chunk->get_cy();
		borders = std::abs(dx) <= 1 && std::abs(dy) <= 1;
	}
	if (!borders) {
		for (int cy = ncy - 1; cy <= ncy + 1; cy++) {
			for (int cx = ncx - 1; cx <= ncx + 1; cx++) {
				visit(cx, cy);
			}
		}
	} else {
		// Only the column and row that the move brought into reach.
		if (dx != 0) {
			for (int cy = ncy - 1; cy <= ncy + 1; cy++) {
				// Moving from column 4 to 5 gives dx 1, so column 6 is visited; columns 4 and 5
				// were in reach before.
				visit(ncx + dx, cy);
			}
		}
		if (dy != 0) {
			for (int cx = ncx - 1; cx <= ncx + 1; cx++) {
				visit(cx, ncy + dy);
			}
		}
	}
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->avatar_switched_chunks(old_chunk, new_chunk);
	}
}

void Main_actor::on_timer(uint64_t now, uintptr_t) {
	delete_retired_actions();
	if (get_action() != nullptr) {
		step_current_action(now);
		return;
	}
	const Game_window* gwin = Game_window::get_instance();
	if (under_script_control() || get_flag(paralyzed)) {
		set_frame_time(0);
		requeue_after(now, gwin != nullptr ? gwin->get_std_delay() : 200);
		return;
	}
	if (Schedule* s = get_schedule()) {
		set_frame_time(0);
		s->now_what();
	}
}
