/*
 * Runs a tailor's working round as a state machine: raw material is handled, thread spun, cloth
 * woven, cut into a garment and laid on a table, after which the leavings are tidied up and the
 * round starts again. A call of now_what does one state, assigns the actions for it and asks to be
 * stepped again. The objects in use are remembered between calls as weak references, set with keep
 * and read back with held, so a state has to cope with one that has vanished. The ending method
 * clears the work in progress away.
 */
#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/path_walk.h"
#include "files/random.h"
#include "gamemgr/game.h"
#include "objs/chunks.h"
#include "schedules/craft_schedules.h"
#include "schedules/craft_steps.h"

#include <algorithm>

using namespace craft;

namespace {
namespace shape {
constexpr int raw_material = 653;
constexpr int spinning_wheel = 651;
constexpr int chair = 873;
constexpr int thread = 654;
constexpr int loom = 261;
constexpr int cloth = 851;
constexpr int shears = 698;
constexpr int cutting_table = 971;
constexpr int finished_table = 890;
constexpr int si_garment = 403;
constexpr int garment = 738;
constexpr int garment_other = 249;
} // namespace shape

namespace sfx {
constexpr int wheel = 97;
constexpr int loom = 102;
} // namespace sfx

constexpr int step_delay = 250;
constexpr int wait = 2500;
constexpr int west = 6;
constexpr int garment_mark = 50;

bool serpent_isle() {
	return game_type == SERPENT_ISLE;
}

Tile_pos offset(const Game_object& obj, int dx, int dy) {
	const Tile_pos t = obj.get_tile_pos();
	return Tile_pos(wrap_tile(t.x + dx), wrap_tile(t.y + dy), t.z);
}

// The cutting table's working side: a tile east and two north of it.
Tile_pos cutting_place(const Game_object& table) {
	return offset(table, 1, -2);
}

// A new object of the shape and frame put at the tile, with the sound of
// setting it down.
Game_object* lay_new(int shape, int frame, const Tile_pos& at) {
	// The owning handle ends with this function, so callers get a bare pointer and store it as a
	// weak reference if they need it later.
	Game_object_shared made = make_object(shape, frame);
	made->move_to_tile(at);
	sound_at_tile(Schedule::put_down_sfx(), at);
	repaint(made.get());
	return made.get();
}

// Four turns of a wheel or loom, each with its sound.
std::vector<Actor_action*> turns(Game_object* obj, int bg_sfx, int speed) {
	std::vector<Actor_action*> out;
	for (int i = 0; i < 4; ++i) {
		out.push_back(new Group_actor_action(sound_step(bg_sfx, obj), new Object_animate_actor_action(obj, 1, speed)));
	}
	return out;
}
} // namespace

void Sew_schedule::now_what() {
	if (idle_usecode_chance(12)) {
		return;
	}
	int start_delay = 100;
	// Looked up once, before the switch: cloth made in state 5 is first seen here on the next
	// call, and after the cutting in state 8 the same reference stands for the garment.
	Game_object* cloth_obj = held(cloth);
	switch (state) {
	case 0: {
		state = 1;
		remove_work_object(thread);
		remove_work_object(cloth);
		thread.reset();
		cloth.reset();
		npc->remove_amount(2, shape::thread, c_any_qual, c_any_framenum);
		npc->remove_amount(2, shape::cloth, c_any_qual, c_any_framenum);
		Game_object* raw = nearest(npc, shape::raw_material);
		keep(raw_material, raw);
		if (raw != nullptr) {
			const Tile_pos at = raw->get_tile_pos();
			if (Path_walking_actor_action* walk = path_to(npc, at)) {
				npc->assign_action(new Sequence_actor_action(walk, pick_up(raw), frame_step(2, raw, 1), put_down(raw, at)));
			}
		}
		break;
	}
	case 1: {
		Game_object* chair_obj = nearest(npc, shape::chair);
		keep(chair, chair_obj);
		Game_object* sat_on = nullptr;
		if (chair_obj != nullptr && Actor::sit_down_on(npc, chair_obj, 200, sat_on)) {
			state = 2;
		} else {
			// Without a seat the state stays at 1 and the search is made again after the longer
			// wait; state 2 does the same when there is no wheel.
			start_delay = wait;
		}
		break;
	}
	case 2: {
		Game_object* wheel = nearest(npc, shape::spinning_wheel);
		keep(spinning_wheel, wheel);
		if (wheel == nullptr) {
			start_delay = wait;
			break;
		}
		npc->assign_action(new Sequence_actor_action(turns(wheel, sfx::wheel, 250)));
		state = 3;
		break;
	}
	case 3: {
		Game_object* wheel = held(spinning_wheel);
		if (wheel == nullptr) {
			state = 0;
			break;
		}
		const Tile_pos spot = World_chunk::find_free_spot(wheel->get_tile_pos(), 1, shape::thread, 0, 0, -1);
		// An x of -1 means no free tile near the wheel. The round goes on without new thread,
		// since the later states do not ask for it.
		if (spot.x != -1) {
			Game_object* made = lay_new(shape::thread, Random::below(10), spot);
			keep(thread, made);
			npc->assign_action(pick_up(made));
		}
		state = 4;
		break;
	}
	case 4: {
		// The thread counts as used up before the loom is looked for, so a missing loom starts the
		// round over from nothing.
		remove_work_object(thread);
		thread.reset();
		Game_object* loom_obj = nearest(npc, shape::loom);
		keep(loom, loom_obj);
		if (loom_obj == nullptr) {
			state = 0;
			break;
		}
		if (Path_walking_actor_action* walk = path_to(npc, offset(*loom_obj, -2, 0))) {
			std::vector<Actor_action*> steps = {walk, new Face_pos_actor_action(loom_obj, 250)};
			for (Actor_action* a : turns(loom_obj, sfx::loom, 270)) {
				steps.push_back(a);
			}
			npc->assign_action(new Sequence_actor_action(steps));
		}
		state = 5;
		break;
	}
	case 5: {
		if (Game_object* loom_obj = held(loom)) {
			const Tile_pos spot = World_chunk::find_free_spot(loom_obj->get_tile_pos(), 1, shape::cloth, 0, 0, -1);
			if (spot.x != -1) {
				// Whole cloth takes frames 2 to 3 in Serpent Isle and 0 to 4 otherwise; state 9
				// uses higher frames of the same shape for the scraps, 6 to 7 or 5 to 9.
				const int frame = serpent_isle() ? 2 + Random::below(2) : Random::below(5);
				Game_object* made = lay_new(shape::cloth, frame, spot);
				keep(cloth, made);
				npc->assign_action(new Sequence_actor_action(frame_step(32, nullptr, 50), pick_up(made)));
			}
		}
		state = 6;
		break;
	}
	case 6: {
		Game_object* table = nearest(npc, shape::cutting_table);
		keep(cutting_table, table);
		// With nothing to cut or nowhere to cut it, skip to the tidying in state 14, which leads
		// back to 0.
		if (table == nullptr || cloth_obj == nullptr) {
			state = 14;
			break;
		}
		const Tile_rect r = table->ground_rect();
		// A point halfway across the table and a quarter of the way down: a 4 by 4 table gives r.x
		// + 2 and r.y + 1.
		const Tile_pos spot(wrap_tile(r.x + r.w / 2), wrap_tile(r.y + r.h / 4), top_of(*table));
		Path_walking_actor_action* walk = path_to(npc, cutting_place(*table));
		npc->assign_action(new Sequence_actor_action(
		    std::vector<Actor_action*>{walk, new Face_pos_actor_action(table, 250), put_down(cloth_obj, spot)}));
		state = 7;
		break;
	}
	case 7:
		keep(shears, find_or_create_work_object(npc, held(shears), search_distance, shape::shears, 0));
		state = 8;
		break;
	case 8: {
		if (cloth_obj == nullptr) {
			state = 0;
			break;
		}
		int garment_shape = shape::si_garment;
		if (!serpent_isle()) {
			garment_shape = Random::below(2) == 0 ? shape::garment : shape::garment_other;
		}
		const int frames = frame_count(garment_shape);
		const int frame = frames > 0 ? Random::below(frames) : 0;
		const std::vector<int8_t> cut = swing(npc, shape::shears, west);
		Game_object* table = nearest(npc, shape::cutting_table);
		if (table != nullptr) {
			if (Path_walking_actor_action* walk = path_to(npc, cutting_place(*table))) {
				// Makes a new action on each call, because the sequence below holds the cut twice
				// and needs a separate object for each.
				const auto cutting = [&cut]() {
					return new Frames_actor_action(cut.data(), static_cast<int>(cut.size()), 200);
				};
				npc->assign_action(new Sequence_actor_action(
				    walk, cutting(), cutting(), new Change_actor_action(cloth_obj, garment_shape, frame, garment_mark)));
			}
		}
		state = 9;
		break;
	}
	case 9: {
		const int frame = serpent_isle() ? 6 + Random::below(2) : 5 + Random::below(5);
		keep(scraps, lay_new(shape::cloth, frame, npc->get_tile_pos()));
		state = 10;
		break;
	}
	case 10: {
		// Set first, so the early break below still moves on.
		state = 11;
		Game_object* shears_obj = held(shears);
		if (!in_hand(npc, shears_obj)) {
			break;
		}
		if (Game_object* table = nearest(npc, shape::finished_table)) {
			const Tile_pos stand = World_chunk::find_free_spot_for(table->get_tile_pos(), 1, *npc);
			const Tile_rect r = table->ground_rect();
			const Tile_pos spot(wrap_tile(r.x + (r.w / 4) * 3), wrap_tile(r.y + (r.h / 3) * 2), top_of(*table));
			walk_then(npc, stand.x != -1 ? path_to(npc, stand) : nullptr, put_down(shears_obj, spot));
		} else {
			remove_work_object(shears_obj);
			npc->stow_hand_items();
			npc->add_dirty_area(false);
		}
		break;
	}
	case 11: {
		if (cloth_obj == nullptr) {
			state = 0;
			break;
		}
		if (Game_object* table = nearest(npc, shape::cutting_table)) {
			walk_then(npc, path_to(npc, cutting_place(*table)), pick_up(cloth_obj));
		}
		state = 12;
		break;
	}
	case 12: {
		state = 13;
		Game_object* table = nearest(npc, shape::finished_table);
		keep(finished_table, table);
		if (table == nullptr) {
			remove_work_object(cloth);
			cloth.reset();
			break;
		}
		if (cloth_obj == nullptr) {
			break;
		}
		Path_walking_actor_action* walk = path_to(npc, offset(*table, 0, 1));
		const Tile_rect r = table->ground_rect();
		// The random spread can exceed the table, hence the limits below. For a width of 6, xs is
		// 8 and dx runs from 1 to 8, cut back to 5, the last tile. Below a width of 3, xs is 0 and
		// nothing is drawn.
		const int xs = (r.w / 3) * 4;
		const int ys = (r.h / 3) * 4;
		int dx = r.w / 4 + (xs > 0 ? Random::below(xs) : 0);
		int dy = r.h / 4 + (ys > 0 ? Random::below(ys) : 0);
		// Kept on the table top: the spread reaches past the far edge of a
		// wide table.
		dx = std::min(dx, r.w - 1);
		dy = std::min(dy, r.h - 1);
		if (walk != nullptr) {
			walk_then(npc, walk,
			          put_down(cloth_obj, Tile_pos(wrap_tile(r.x + dx), wrap_tile(r.y + dy), top_of(*table)), true));
		}
		break;
	}
	case 13:
		if (Game_object* scraps_obj = held(scraps)) {
			const Tile_pos t = scraps_obj->get_tile_pos();
			walk_then(npc, path_to(npc, Tile_pos(t.x, wrap_tile(t.y + 1), t.z)), pick_up(scraps_obj));
		}
		state = 14;
		break;
	case 14: {
		state = 0;
		if (held(scraps) != nullptr) {
			remove_work_object(scraps);
			npc->stow_hand_items();
			npc->add_dirty_area(false);
		}
		Game_object_vector garments;
		if (serpent_isle()) {
			npc->search_nearby(garments, shape::si_garment, 5, 0);
		} else {
			npc->search_nearby(garments, shape::garment, 5, 0);
			npc->search_nearby(garments, shape::garment_other, 5, 0);
		}
		// Thins out the finished garments by one a round, chosen at random, and only when three or
		// more lie nearby.
		if (garments.size() > 2) {
			Game_object* one = garments[static_cast<size_t>(Random::below(static_cast<int>(garments.size())))];
			repaint(one);
			remove_work_object(one);
		}
		break;
	}
	default:
		state = 0;
		break;
	}
	npc->begin_stepping(step_delay, start_delay);
}

// Clears away what is in the hand, the cloth or garment, and the remaining shears, scraps and
// thread, then sets the nearest raw material to frame 0. The cloth reference may name something
// lying in the world, which is repainted while its place is still known.
void Sew_schedule::ending(int) {
	remove_work_object(npc->object_in_spot(hand));
	if (Game_object* garment_obj = held(cloth)) {
		if (lies_in_world(garment_obj)) {
			repaint(garment_obj);
		}
		remove_work_object(garment_obj);
	}
	for (Game_object_weak* ref : {&shears, &scraps, &thread}) {
		remove_work_object(*ref);
	}
	set_frame(nearest(npc, shape::raw_material), 0);
}
