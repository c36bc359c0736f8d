/*
 * Runs a baker's round as a state machine: fetch flour, shape and knead dough at a table, put it
 * in an oven, and set out the previous batch as bread. A call of now_what handles one state, may
 * queue a walk or action on the NPC, and picks the state and delay for the next call. Two
 * references carry the work between calls, dough and baked, and state 10 hands the batch from the
 * first to the second. Quality marks on the dough let state 0 find a batch left lying about.
 */
#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/path_walk.h"
#include "files/random.h"
#include "gamemgr/game.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "schedules/craft_schedules.h"
#include "schedules/craft_steps.h"

using namespace craft;

// Table_ring

Table_ring::Table_ring(const Tile_rect& foot)
    : x(wrap_tile(foot.x - 1)), y(wrap_tile(foot.y - 1)), w(foot.w + 2), h(foot.h + 2), len(2 * (foot.w + foot.h + 2)) {}

Table_ring::Table_ring(const Game_object& table) : Table_ring(table.ground_rect()) {}

// The index runs clockwise from the north-west corner, and a side owns its starting corner but not
// its last one, so no tile counts twice. A 3 by 2 table gives w = 5 and h = 4, hence sides of 4,
// 3, 4 and 3 tiles, which add up to len = 14.
std::pair<Tile_pos, Tile_pos> Table_ring::spot_at(int index) const {
	const int c = w - 1;
	const int r = h - 1;
	Tile_pos tile;
	Tile_pos inside;
	if (index < c) {
		// The north side, going east.
		tile = Tile_pos(x + index, y, 0);
		// A corner tile meets the table only diagonally, so the inside tile moves one step along
		// the side; otherwise it would lie beside the table.
		inside = Tile_pos(tile.x + (index == 0 ? 1 : 0), y + 1, 0);
	} else if ((index -= c) < r) {
		// The east side, going south.
		tile = Tile_pos(x + w - 1, y + index, 0);
		inside = Tile_pos(x + w - 2, tile.y + (index == 0 ? 1 : 0), 0);
	} else if (const int m = index - r; m < c) {
		// The south side, going west.
		tile = Tile_pos(x + w - 1 - m, y + h - 1, 0);
		inside = Tile_pos(tile.x - (m == 0 ? 1 : 0), y + h - 2, 0);
	} else {
		// The west side, going north.
		tile = Tile_pos(x, y + h - 1 - (m - c), 0);
		inside = Tile_pos(x + 1, tile.y - (m == c ? 1 : 0), 0);
	}
	// x and y were wrapped in the constructor, but the sums above can cross the world's edge
	// again.
	tile.x = wrap_tile(tile.x);
	tile.y = wrap_tile(tile.y);
	inside.x = wrap_tile(inside.x);
	inside.y = wrap_tile(inside.y);
	return {tile, inside};
}

// Bake_schedule

namespace {
namespace shape {
constexpr int oven = 831;
constexpr int oven_other = 664;
constexpr int flour = 863;
constexpr int bread = 377;
constexpr int round_table = 890;
constexpr int table = 1003;
constexpr int table_other = 1018;
constexpr int long_table = 633;
} // namespace shape

// Dough gets quality 50 when it is made in state 3 and 51 when it goes to the oven in state 10;
// state 0 searches by both.
constexpr int made_mark = 50;
constexpr int baking_mark = 51;
constexpr int step_delay = 250;
constexpr int wait = 2500;

bool serpent_isle() {
	return game_type == SERPENT_ISLE;
}

Tile_pos offset(const Game_object& obj, int dx, int dy) {
	const Tile_pos t = obj.get_tile_pos();
	return Tile_pos(wrap_tile(t.x + dx), wrap_tile(t.y + dy), t.z);
}

// The first of the shape and frame within 24 tiles, or with two or more the
// first or the second at random.
Game_object* one_of_first_two(const Actor* npc, int shape, int frame) {
	Game_object_vector found;
	npc->search_nearby(found, shape, search_distance, 0, c_any_qual, frame);
	if (found.empty()) {
		return nullptr;
	}
	if (found.size() == 1) {
		return found.front();
	}
	return found[static_cast<size_t>(Random::below(2))];
}

// The oven of states 5, 9 and 10: the 664 first.
Game_object* oven_choice(const Actor* npc, Game_object* oven664) {
	return oven664 != nullptr ? oven664 : nearest(npc, shape::oven);
}

// Bread lying about, without what is marked as not to be taken.
void loose_bread(const Game_object& around, int dist, Game_object_vector& found) {
	Game_object::search_nearby_at(found, around.get_tile_pos(), shape::bread, dist, 0, c_any_qual, c_any_framenum,
	                              true);
}
} // namespace

// On Serpent Isle dough and flour share shape 863, so the frame tells them apart: 0, 13 and 14 are
// taken as flour, 16 to 18 as dough.
int Bake_schedule::dough_shape() {
	return serpent_isle() ? 863 : 658;
}

int Bake_schedule::kneading_frame(int n) {
	return (serpent_isle() ? 16 : 0) + n;
}

void Bake_schedule::now_what() {
	Game_object* oven664 = nearest(npc, shape::oven_other);
	if (idle_usecode_chance(8)) {
		return;
	}
	int start_delay = 100;
	const int dough_shape_now = dough_shape();
	Game_object* dough_obj = held(dough);
	Game_object* baked_obj = held(baked);
	// For setbacks such as a missing table or oven: the longer delay keeps the baker from retrying
	// at the normal pace.
	const auto wait_then = [&](int next) {
		start_delay = wait;
		state = next;
	};
	switch (state) {
	case 0: {
		// Fetching flour is the default; leftovers found below lead to state 5 (baked) or 4
		// (dough) instead.
		state = 1;
		if (baked_obj == nullptr) {
			Game_object_vector found;
			npc->search_nearby(found, dough_shape_now, 20, 0, baking_mark, kneading_frame(2));
			Game_object* in_oven = nullptr;
			for (Game_object* d : found) {
				if (d != dough_obj) {
					in_oven = d;
					break;
				}
			}
			if (in_oven != nullptr) {
				in_oven->clear_flag(Ireg_game_object::okay_to_take);
				keep(baked, in_oven);
				state = 5;
				break;
			}
			Game_object* oven_obj = nearest(npc, shape::oven);
			if (oven_obj == nullptr) {
				oven_obj = oven664;
			}
			keep(oven, oven_obj);
			if (oven_obj != nullptr) {
				Game_object_vector bread;
				loose_bread(*oven_obj, 2, bread);
				if (!bread.empty()) {
					keep(baked, bread.front());
					bread.front()->clear_flag(Ireg_game_object::okay_to_take);
					state = 5;
					break;
				}
			}
		}
		if (dough_obj == nullptr) {
			Game_object_vector found;
			npc->search_nearby(found, dough_shape_now, 20, 0, made_mark, c_any_framenum);
			Game_object* left = nullptr;
			for (Game_object* d : found) {
				const int f = d->get_framenum();
				if (d != held(baked) && (!serpent_isle() || (f >= 16 && f <= 18))) {
					left = d;
					break;
				}
			}
			if (left != nullptr) {
				keep(dough, left);
				left->clear_flag(Ireg_game_object::okay_to_take);
				if (Path_walking_actor_action* walk = path_to(npc, left->get_tile_pos(), 2)) {
					npc->assign_action(walk);
				}
				state = 4;
				start_delay = 0;
			}
		}
		break;
	}
	case 1: {
		Game_object_vector found;
		for (const int f : {0, 13, 14}) {
			npc->search_nearby(found, shape::flour, search_distance, 0, c_any_qual, f);
		}
		// Missing flour does not stop the work: state 3 makes the dough from nothing, so it
		// follows directly here and when no path leads to the flour.
		if (found.empty()) {
			state = 3;
			break;
		}
		Game_object* chosen = found[static_cast<size_t>(Random::below(static_cast<int>(found.size())))];
		keep(flour, chosen);
		if (Path_walking_actor_action* walk = path_to(npc, chosen->get_tile_pos())) {
			npc->assign_action(walk);
			state = 2;
		} else {
			state = 3;
		}
		break;
	}
	case 2:
		if (Game_object* flour_obj = held(flour)) {
			npc->change_frame(facing(11, npc->direction_to(*flour_obj)));
			set_frame(flour_obj, 0);
			start_delay = 750;
			state = 3;
		} else {
			state = 1;
		}
		break;
	case 3: {
		Game_object* table = nullptr;
		if (oven664 != nullptr) {
			table = one_of_first_two(npc, shape::round_table, 5);
		} else {
			Game_object* a = nearest(npc, shape::table);
			Game_object* b = nearest(npc, shape::table_other);
			if (a != nullptr && b != nullptr) {
				table = npc->distance_to(*a) < npc->distance_to(*b) ? a : b;
			} else {
				table = a != nullptr ? a : b;
			}
		}
		// This can help only after the search for a round table; in the other branch a null table
		// means that this shape was already sought in vain.
		if (table == nullptr) {
			table = nearest(npc, shape::table_other);
		}
		keep(work_table, table);
		if (table == nullptr) {
			wait_then(1);
			break;
		}
		const Tile_rect r = table->ground_rect();
		const int tx = wrap_tile(r.x + Random::below(r.w));
		const int ty = wrap_tile(r.y + Random::below(r.h));
		Path_walking_actor_action* walk = path_to(npc, Tile_pos(tx, ty, 0));
		if (walk == nullptr) {
			wait_then(1);
			break;
		}
		// The old dough goes only once a table and a path are certain, so the early exits above
		// leave it in place.
		remove_work_object(dough);
		Game_object_shared made = make_object(dough_shape_now, kneading_frame(0));
		keep(dough, made.get());
		npc->add(made.get(), true);
		made->set_quality(made_mark);
		walk_then(npc, walk, put_down(made.get(), Tile_pos(tx, ty, top_of(*table))));
		state = 4;
		break;
	}
	case 4: {
		if (dough_obj == nullptr) {
			wait_then(3);
			break;
		}
		dough_obj->clear_flag(Ireg_game_object::okay_to_take);
		const int d = npc->direction_to(*dough_obj);
		const int8_t knead[2] = {static_cast<int8_t>(facing(3, d)), static_cast<int8_t>(facing(0, d))};
		const auto kneading = [&knead]() { return new Frames_actor_action(knead, 2, 500); };
		// The frame records how far the kneading has come, so dough found in state 0 resumes where
		// it stopped: stage 0 gets two rounds, stage 1 gets one, and stage 2 goes straight on.
		const int f = dough_obj->get_framenum();
		if (f == kneading_frame(0)) {
			npc->assign_action(new Sequence_actor_action(kneading(), frame_step(kneading_frame(1), dough_obj, 250),
			                                             kneading(), frame_step(kneading_frame(2), dough_obj, 250)));
		} else if (f == kneading_frame(1)) {
			npc->assign_action(new Sequence_actor_action(kneading(), frame_step(kneading_frame(2), dough_obj, 250)));
		}
		state = 5;
		break;
	}
	case 5: {
		// A finished batch is dealt with before the new dough is taken to the oven in states 9 and
		// 10; with none, the baker skips to that.
		if (baked_obj == nullptr) {
			state = 9;
			break;
		}
		Game_object* oven_obj = oven_choice(npc, oven664);
		keep(oven, oven_obj);
		if (oven_obj == nullptr) {
			remove_work_object(baked);
			wait_then(3);
			break;
		}
		// Dough turns into bread when it is fetched, not by a timer. Bread found near the oven in
		// state 0 has the shape already and keeps its frame.
		if (baked_obj->get_shapenum() != shape::bread) {
			repaint(baked_obj);
			change_shape(baked_obj, shape::bread, Random::below(7));
			baked_obj->clear_flag(Ireg_game_object::okay_to_take);
			repaint(baked_obj);
		}
		walk_then(npc, path_to(npc, offset(*oven_obj, 1, 1)), pick_up(baked_obj));
		state = 6;
		break;
	}
	case 6: {
		if (baked_obj == nullptr) {
			wait_then(0);
			break;
		}
		Game_object* table = nearest(npc, shape::long_table);
		if (table == nullptr) {
			table = oven664 != nullptr ? one_of_first_two(npc, shape::table, 2)
			                           : one_of_first_two(npc, shape::round_table, 1);
		}
		keep(display_table, table);
		clearing_table = false;
		if (table == nullptr) {
			remove_work_object(baked);
			wait_then(0);
			break;
		}
		const Table_ring ring(*table);
		const auto [ring_tile, inside] = ring.spot_at(Random::below(ring.len));
		Path_walking_actor_action* walk = path_to(npc, ring_tile, serpent_isle() ? 1 : 2);
		const int top = top_of(*table);
		const Tile_pos spot =
		    World_chunk::find_free_spot(Tile_pos(inside.x, inside.y, top), 0, shape::bread, 0, 0, -1);
		// A free spot at another height would not be on the table top, so it counts as a full
		// table.
		if (spot.x != -1 && spot.z == top) {
			walk_then(npc, walk, put_down(baked_obj, spot));
			// Letting go of the loaf keeps ending() from removing bread already set out.
			baked.reset();
			state = 9;
		} else {
			// This walk was not handed to the NPC, so it must be freed here.
			delete walk;
			walk_then(npc, path_to(npc, table->get_tile_pos()), new Face_pos_actor_action(table, 250));
			start_delay = 250;
			state = 7;
		}
		break;
	}
	// States 7 and 8 alternate, removing one loaf a turn, until none lies within 4 tiles; then
	// state 6 tries the table again. With two loaves the path is 7, 8, 7, 8, 7, 6. State 6 resets
	// clearing_table, so if the table is still full and no bread is found, the batch is discarded
	// instead of looping.
	case 7: {
		Game_object_vector bread;
		loose_bread(*npc, 4, bread);
		if (!bread.empty()) {
			clearing_table = true;
			start_delay = 500;
			state = 8;
		} else if (clearing_table) {
			state = 6;
		} else {
			remove_work_object(baked);
			state = 9;
		}
		break;
	}
	case 8: {
		Game_object_vector bread;
		loose_bread(*npc, 4, bread);
		if (!bread.empty()) {
			repaint(bread.front());
			remove_work_object(bread.front());
			start_delay = 500;
			state = 7;
		}
		break;
	}
	case 9: {
		if (dough_obj == nullptr) {
			wait_then(0);
			break;
		}
		Game_object* oven_obj = oven_choice(npc, oven664);
		keep(oven, oven_obj);
		if (oven_obj == nullptr) {
			wait_then(0);
			break;
		}
		walk_then(npc, path_to(npc, dough_obj->get_tile_pos(), 2), pick_up(dough_obj));
		state = 10;
		break;
	}
	case 10: {
		if (dough_obj == nullptr) {
			wait_then(0);
			break;
		}
		Game_object* oven_obj = oven_choice(npc, oven664);
		keep(oven, oven_obj);
		if (oven_obj == nullptr) {
			remove_work_object(dough);
			wait_then(3);
			break;
		}
		Path_walking_actor_action* walk = path_to(npc, offset(*oven_obj, 1, 1));
		const Tile_rect r = oven_obj->ground_rect();
		const int top = top_of(*oven_obj);
		// For r.x = 200 and a top at 4, a 664 oven takes the dough at x 197 and height 2, the
		// other kind at x 201 and height 4.
		const Tile_pos spot = oven_obj->get_shapenum() == shape::oven_other
		                          ? Tile_pos(wrap_tile(r.x - 3), r.y, top - 2)
		                          : Tile_pos(wrap_tile(r.x + 1), r.y, top);
		if (walk != nullptr) {
			walk_then(npc, walk, put_down(dough_obj, spot));
			dough_obj->set_quality(baking_mark);
			// From here the batch counts as baked, so state 3 will not remove it when it makes new
			// dough. State 0 then skips its search for baked goods, and the batch stays in the
			// oven until state 5 comes round again.
			keep(baked, dough_obj);
			dough.reset();
		} else {
			remove_work_object(dough);
		}
		state = 0;
		break;
	}
	default:
		state = 0;
		break;
	}
	npc->begin_stepping(step_delay, start_delay);
}

// Unfinished work vanishes with the schedule; loaves on the display table were released in state 6
// and stay.
void Bake_schedule::ending(int) {
	remove_work_object(dough);
	remove_work_object(baked);
}
