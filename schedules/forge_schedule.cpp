/*
 * Drives a smith through heating, hammering and quenching a blank, one state per call of now_what.
 * Before the switch the call looks up the anvil and fire and works out whether the blank lies on
 * either. A usual round runs 0, 3, 4, 1, 2, 6, 5, 7, 8, 6, 9, 10, 4, 6, 2, 13, 15, 18 and back to
 * 0; an empty trough adds the water states 11 to 14, 16 and 17. The frame of the blank carries the
 * progress between states: 4 when heated, 1 when hammered, 0 when quenched.
 */
#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/path_walk.h"
#include "actors/pathfinder_clients.h"
#include "audio/audio.h"
#include "gamemgr/game.h"
#include "objs/chunks.h"
#include "schedules/craft_schedules.h"
#include "schedules/craft_steps.h"

#include <algorithm>

using namespace craft;

namespace {
namespace shape {
constexpr int tongs = 994;
constexpr int hammer = 623;
constexpr int blank = 668;
constexpr int fire = 739;
constexpr int anvil = 991;
constexpr int trough = 719;
constexpr int bellows = 431;
constexpr int bucket = 810;
constexpr int well = 470;
constexpr int well_crank = 740;
constexpr int tool_table = 1003;
} // namespace shape

namespace sfx {
constexpr int bellows = 47;
constexpr int hammer = 45;
constexpr int quench = 46;
constexpr int water = 40;
constexpr int crank = 30;
} // namespace sfx

constexpr int forge_step_delay = 250;
// Directions on the eight-step scale, where 4 is the half turn from 0.
constexpr int north = 0;
constexpr int south = 4;

// Shifts an object's tile on the ground and keeps its lift. The wrap keeps the result valid for
// objects near the edge of the world.
Tile_pos forge_offset(const Game_object& obj, int dx, int dy) {
	const Tile_pos t = obj.get_tile_pos();
	return Tile_pos(wrap_tile(t.x + dx), wrap_tile(t.y + dy), t.z);
}

// The match is exact in x, y and z, so a blank counts as placed only on the very spot that
// now_what computes for put_down.
bool lies_at(const Game_object* obj, const Tile_pos& spot) {
	return lies_in_world(obj) && obj->get_tile_pos() == spot;
}

// The eight pumps of the bellows, with the fire and the blank heating up.
Actor_action* bellows_sequence(Path_walking_actor_action* walk, Game_object* bellows, Game_object* fire,
                               Game_object* blank) {
	std::vector<Actor_action*> steps;
	steps.push_back(walk);
	steps.push_back(new Face_pos_actor_action(bellows, 250));
	for (int pump = 1; pump <= 8; ++pump) {
		steps.push_back(frame_step(43));
		steps.push_back(sound_step(sfx::bellows, bellows));
		steps.push_back(new Object_animate_actor_action(bellows, 3, 1, 300));
		std::vector<Actor_action*> group = {frame_step(32)};
		// The blank climbs through frames 1 to 4 on the first four pumps, and the fire reaches 3
		// on the fourth. Pumps 5 to 7 change neither, and the eighth puts the bellows back to
		// frame 0. The final 4 on the blank is what states 2 and 6 test for.
		switch (pump) {
		case 1:
			group.push_back(frame_step(1, fire));
			group.push_back(frame_step(1, blank));
			break;
		case 2:
			group.push_back(frame_step(2, blank));
			break;
		case 3:
			group.push_back(frame_step(2, fire));
			group.push_back(frame_step(3, blank));
			break;
		case 4:
			group.push_back(frame_step(3, fire));
			group.push_back(frame_step(4, blank));
			break;
		case 8:
			group.push_back(frame_step(0, bellows));
			break;
		default:
			break;
		}
		steps.push_back(new Group_actor_action(group));
	}
	auto* seq = new Sequence_actor_action(steps);
	seq->set_speed(100);
	return seq;
}

// One swing of the hammer and its ring at the anvil.
Actor_action* hammer_swing(const std::vector<int8_t>& frames, Actor* smith, Game_object* anvil) {
	// With no swing frames for the smith the ring is still heard, so the sequence keeps its beats.
	if (frames.empty()) {
		return sound_step(sfx::hammer, anvil);
	}
	return new Frames_actor_action(frames.data(), static_cast<int>(frames.size()), 250, smith,
	                               translate_sound_effect(sfx::hammer), volume, 0, anvil);
}

// Three swings cool the blank from 4 through 3 and 2 to 1, while the fire drops to 2 and then 0.
// Ending on 1 matters: state 6 reads it as hammered and sends the blank on to be quenched.
Actor_action* hammering_sequence(Actor* smith, Game_object* anvil, Game_object* fire, Game_object* blank) {
	const std::vector<int8_t> frames = swing(smith, shape::hammer, north);
	return new Sequence_actor_action(std::vector<Actor_action*>{
	    hammer_swing(frames, smith, anvil), frame_step(3, blank), frame_step(2, fire),
	    hammer_swing(frames, smith, anvil), frame_step(2, blank),
	    hammer_swing(frames, smith, anvil), frame_step(1, blank), frame_step(0, fire)});
}

// Sets the blank to frame 0 and lowers the trough by one level, never below 0. A trough filled to
// 3 therefore serves three quenchings before state 3 finds it empty and sends the smith for water.
Actor_action* quench_sequence(Actor* smith, Game_object* trough, Game_object* blank) {
	const int d = smith->direction_to(*trough);
	return new Sequence_actor_action(std::vector<Actor_action*>{
	    frame_step(facing(11, d), nullptr, 250),
	    new Group_actor_action(std::vector<Actor_action*>{
	        frame_step(0, blank), frame_step(std::max(trough->get_framenum() - 1, 0), trough),
	        new Effect_actor_action(9, trough, -10, -15, 0, 0), sound_step(sfx::quench, trough)}),
	    frame_step(facing(0, d), nullptr, 250)});
}

// A frame of the well crank with the sound of its step.
Actor_action* crank_step(Game_object* crank, int frame) {
	return new Frames_actor_action(static_cast<int8_t>(frame), 5, crank, translate_sound_effect(sfx::crank), volume,
	                               0, crank);
}

Actor_action* crank_group(const std::vector<int8_t>& swing_frames, Game_object* crank, int frame) {
	// Null stands for no swing when there are no frames for it; the crank itself still turns.
	Actor_action* swing_step =
	    swing_frames.empty()
	        ? nullptr
	        : new Frames_actor_action(swing_frames.data(), static_cast<int>(swing_frames.size()), 200);
	return new Group_actor_action(std::vector<Actor_action*>{swing_step, crank_step(crank, frame)});
}
} // namespace

// Starts over from state 0 after a longer pause. Callers return straight away, since falling
// through to the end of now_what would step again with the short delay.
void Forge_schedule::give_up() {
	npc->begin_stepping(forge_step_delay, 2500);
	state = 0;
}

// Needs both the well and the crank to be held, which state 17 checks just before the call. Both
// paths are planned before the smith moves, so the way back ends at the tile he stands on now.
void Forge_schedule::draw_water() {
	Game_object* well_obj = held(well);
	Game_object* crank = held(well_crank);
	const Tile_pos work = forge_offset(*well_obj, -6, 0);
	Actor_pathfinder_client client(npc, 1);
	Path_walking_actor_action* way_out = Path_walking_actor_action::make_path(npc->get_tile_pos(), work, client);
	Path_walking_actor_action* way_back = Path_walking_actor_action::make_path(work, npc->get_tile_pos(), client);
	const std::vector<int8_t> south_swing = swing(npc, shape::hammer, south);
	if (!south_swing.empty()) {
		npc->assign_action(new Frames_actor_action(south_swing.data(), static_cast<int>(south_swing.size()), 200));
	}
	const std::vector<int8_t> north_swing = swing(npc, shape::hammer, north);
	if (!north_swing.empty()) {
		npc->assign_action(new Frames_actor_action(north_swing.data(), static_cast<int>(north_swing.size()), 200));
	}
	// With either path missing neither goes into a sequence, so both are deleted here; deleting
	// the null one does nothing. State 17 has already set state 13, so the smith carries on to the
	// trough.
	if (way_out == nullptr || way_back == nullptr) {
		delete way_out;
		delete way_back;
		return;
	}
	// Black Gate without its expansion has the short crank.
	const bool long_crank = game_type != BLACK_GATE || game_has_expansion;
	// The long crank shows frames 2 to 6 going down and 7 to 11 coming up. The short one shows 2
	// and 3 going down, then 3 to 5 coming up.
	const int down = long_crank ? 5 : 2;
	std::vector<Actor_action*> steps = {
	    new Face_pos_actor_action(crank, 250), frame_step(5, nullptr, 250),
	    new Frames_actor_action(1, 50, crank, put_down_sfx(), volume, 0, crank), way_out};
	for (int i = 0; i < down; ++i) {
		steps.push_back(crank_group(south_swing, crank, 2 + i));
	}
	steps.push_back(sound_step(sfx::water, well_obj));
	const int first_up = long_crank ? 7 : 3;
	const int ups = long_crank ? 5 : 3;
	for (int i = 0; i < ups; ++i) {
		steps.push_back(crank_group(north_swing, crank, first_up + i));
	}
	steps.push_back(way_back);
	steps.push_back(new Face_pos_actor_action(crank, 250));
	steps.push_back(frame_step(5, nullptr, 250));
	steps.push_back(new Frames_actor_action(0, 50, crank, put_down_sfx(), volume, 0, crank));
	npc->assign_action(new Sequence_actor_action(steps));
}

void Forge_schedule::now_what() {
	// Looked up on each call, so a forge whose anvil or fire has changed is noticed before any
	// state relies on it.
	keep(anvil, nearest(npc, shape::anvil));
	keep(fire, nearest(npc, shape::fire));
	Game_object* anvil_obj = held(anvil);
	Game_object* fire_obj = held(fire);
	Game_object* blank_obj = held(blank);
	// The x of -1 marks a spot that could not be worked out, because the object it belongs to is
	// not there.
	Tile_pos fire_spot(-1, -1, -1);
	if (fire_obj != nullptr) {
		const Tile_rect r = fire_obj->ground_rect();
		// One tile right of the middle of the fire, on its top. State 0 puts the blank here and
		// blank_on_fire compares with the same spot, so the two must stay in step.
		fire_spot = Tile_pos(wrap_tile(r.x + r.w / 2 + 1), wrap_tile(r.y + r.h / 2), top_of(*fire_obj));
	}
	Tile_pos anvil_spot(-1, -1, -1);
	if (anvil_obj != nullptr && blank_obj != nullptr) {
		const Tile_rect r = anvil_obj->ground_rect();
		anvil_spot = Tile_pos(wrap_tile(r.x + 2), r.y, top_of(*anvil_obj));
	}
	const bool blank_on_fire = fire_obj != nullptr && lies_at(blank_obj, fire_spot);
	const bool blank_on_anvil = anvil_spot.x != -1 && lies_at(blank_obj, anvil_spot);
	int start_delay = 100;

	switch (state) {
	case 0:
		// Only a carried blank can be laid on the fire; otherwise state 2 gets one first.
		if (blank_obj == nullptr || !carries(npc, blank_obj)) {
			state = 2;
			break;
		}
		if (fire_obj == nullptr) {
			npc->begin_stepping(forge_step_delay, 2500);
			return;
		}
		walk_then(npc, path_to(npc, fire_obj->get_tile_pos()), put_down(blank_obj, fire_spot));
		state = 3;
		break;
	case 1:
		if (fire_obj == nullptr) {
			give_up();
			return;
		}
		if (Path_walking_actor_action* walk = path_to(npc, forge_offset(*fire_obj, 3, 0))) {
			npc->assign_action(walk);
		}
		state = 2;
		break;
	case 2: {
		// Read before the search below, which may hand back a different object. With no blank it
		// is -1, which leads to state 0.
		const int frame = blank_obj != nullptr ? blank_obj->get_framenum() : -1;
		keep(blank, find_or_create_work_object(npc, blank_obj, search_distance, shape::blank, c_any_framenum));
		// A heated blank (4) goes to the anvil and a hammered one (1) to the trough; anything else
		// starts again at the fire.
		state = frame == 4 ? 6 : frame == 1 ? 13 : 0;
		break;
	}
	case 3: {
		keep(bellows, nearest(npc, shape::bellows));
		Game_object* bellows_obj = held(bellows);
		if (bellows_obj == nullptr || blank_obj == nullptr || fire_obj == nullptr || !blank_on_fire) {
			give_up();
			return;
		}
		keep(trough, nearest(npc, shape::trough));
		Game_object* trough_obj = held(trough);
		// Water is fetched before the heating starts, so that the trough is ready when the
		// quenching comes.
		if (trough_obj != nullptr && trough_obj->get_framenum() == 0) {
			state = 11;
			break;
		}
		// The tongs are put away first; state 7 comes back here while the blank lies on the fire
		// and the trough is not empty.
		if (in_hand(npc, held(tongs))) {
			state = 7;
			break;
		}
		if (Path_walking_actor_action* walk = path_to(npc, forge_offset(*bellows_obj, 3, 0))) {
			npc->assign_action(bellows_sequence(walk, bellows_obj, fire_obj, blank_obj));
		}
		state = 4;
		break;
	}
	case 4:
		keep(tongs, find_or_create_work_object(npc, held(tongs), search_distance, shape::tongs, 0));
		// Reached both after the heating and after the hammering, so the place of the blank
		// decides: from the fire it is collected, at the anvil it is taken on.
		state = blank_on_fire ? 1 : blank_on_anvil ? 6 : 0;
		break;
	case 5:
		if (fire_obj == nullptr || anvil_obj == nullptr || blank_obj == nullptr) {
			give_up();
			return;
		}
		npc->assign_action(put_down(blank_obj, anvil_spot));
		state = 7;
		break;
	case 6:
		if (anvil_obj == nullptr || blank_obj == nullptr) {
			give_up();
			return;
		}
		npc->assign_action(path_to(npc, forge_offset(*anvil_obj, 0, 1)));
		// The tool in hand must fit the stage: the hammer for a heated blank, the tongs for a
		// hammered one. Any other pairing goes back to state 0.
		if (blank_on_anvil) {
			if (blank_obj->get_framenum() == 4 && in_hand(npc, held(hammer))) {
				state = 9;
			} else if (blank_obj->get_framenum() == 1 && in_hand(npc, held(tongs))) {
				state = 2;
			} else {
				state = 0;
			}
		} else {
			state = carries(npc, blank_obj) ? 5 : 0;
		}
		break;
	case 7: {
		keep(trough, nearest(npc, shape::trough));
		Game_object* tongs_obj = held(tongs);
		// The state stays 7 while the tongs are in hand, so the next call checks that they were
		// really laid down before moving on.
		if (in_hand(npc, tongs_obj)) {
			if (Game_object* table = nearest(npc, shape::tool_table)) {
				const Tile_rect r = table->ground_rect();
				// The tongs go three quarters down the table and the hammer one third, which keeps
				// them apart. With a depth of 4 that is rows 3 and 1.
				const Tile_pos spot(wrap_tile(r.x + r.w / 2), wrap_tile(r.y + (r.h / 4) * 3), top_of(*table));
				walk_then(npc, path_to(npc, forge_offset(*table, 0, 1)), put_down(tongs_obj, spot));
			} else {
				remove_work_object(tongs_obj);
				npc->stow_hand_items();
				npc->add_dirty_area(false);
			}
			break;
		}
		if (tongs_obj != nullptr) {
			npc->stow_hand_items();
			npc->add_dirty_area(false);
		}
		Game_object* trough_obj = held(trough);
		if (blank_on_fire) {
			// Coming from state 11 this leads back there with free hands, as the trough is still
			// empty.
			state = trough_obj != nullptr && trough_obj->get_framenum() == 0 ? 11 : 3;
		} else {
			state = blank_on_anvil ? 8 : 0;
		}
		break;
	}
	case 8:
		if (in_hand(npc, held(tongs))) {
			state = 7;
			break;
		}
		keep(hammer, find_or_create_work_object(npc, held(hammer), search_distance, shape::hammer, 0));
		state = 6;
		break;
	case 9: {
		if (fire_obj == nullptr || anvil_obj == nullptr || blank_obj == nullptr) {
			give_up();
			return;
		}
		// Too far off, he walks up and stays in state 9 to measure again. If no path is found he
		// hammers from where he stands.
		if (npc->distance_to(*anvil_obj) > 2) {
			const Tile_rect r = anvil_obj->ground_rect();
			if (Path_walking_actor_action* walk =
			        path_to(npc, Tile_pos(wrap_tile(r.x + r.w / 2), wrap_tile(r.y + r.h + 1), 0))) {
				npc->assign_action(walk);
				npc->begin_stepping(Schedule::standard_delay(), 0);
				return;
			}
		}
		npc->assign_action(hammering_sequence(npc, anvil_obj, fire_obj, blank_obj));
		state = 10;
		break;
	}
	case 10: {
		Game_object* hammer_obj = held(hammer);
		// The way out of this state: once the hammer is out of his hand, state 4 fetches the
		// tongs.
		if (!in_hand(npc, hammer_obj)) {
			state = 4;
			break;
		}
		if (Game_object* table = nearest(npc, shape::tool_table)) {
			const Tile_pos stand = World_chunk::find_free_spot_for(table->get_tile_pos(), 1, *npc);
			const Tile_rect r = table->ground_rect();
			const Tile_pos spot(wrap_tile(r.x + r.w / 2), wrap_tile(r.y + r.h / 3), top_of(*table));
			walk_then(npc, stand.x != -1 ? path_to(npc, stand) : nullptr, put_down(hammer_obj, spot));
		} else {
			remove_work_object(hammer_obj);
			npc->stow_hand_items();
			npc->add_dirty_area(false);
			state = 4;
		}
		break;
	}
	case 11:
		if (in_hand(npc, held(tongs))) {
			state = 7;
			break;
		}
		keep(bucket, find_or_create_work_object(npc, held(bucket), search_distance, shape::bucket, 0));
		keep(well, nearest(npc, shape::well));
		// Without a well the trip is skipped and the smith goes straight to the trough with the
		// bucket.
		state = held(well) != nullptr ? 16 : 13;
		break;
	case 12: {
		keep(trough, nearest(npc, shape::trough));
		keep(well, nearest(npc, shape::well));
		Game_object* trough_obj = held(trough);
		Game_object* bucket_obj = held(bucket);
		const Tile_pos spot = trough_obj != nullptr
		                          ? World_chunk::find_free_spot(trough_obj->get_tile_pos(), 3, shape::bucket, 0, 0, -1)
		                          : Tile_pos(-1, -1, -1);
		if (carries(npc, bucket_obj)) {
			if (held(well) == nullptr && bucket_obj->get_framenum() != 1) {
				bucket_obj->change_frame(1);
			}
			// With no free tile near the trough the bucket is removed, so that it does not stay in
			// his hands when heating resumes.
			if (spot.x == -1) {
				remove_work_object(bucket_obj);
				bucket.reset();
			} else {
				npc->assign_action(put_down(bucket_obj, spot));
			}
		}
		state = 3;
		break;
	}
	case 13: {
		keep(trough, nearest(npc, shape::trough));
		Game_object* trough_obj = held(trough);
		if (trough_obj != nullptr) {
			npc->assign_action(path_to(npc, forge_offset(*trough_obj, 0, 2)));
		}
		if (carries(npc, held(bucket)) && trough_obj != nullptr) {
			const int level = trough_obj->get_framenum();
			// The bucket tells the two visits apart: with it he fills the trough up to level 3,
			// without it he has come to quench.
			state = level == 3 ? 12 : level <= 2 ? 14 : 15;
		} else {
			state = 15;
		}
		break;
	}
	case 14: {
		// The default is that filling is done; the well branch below overrides it while more water
		// is needed, and give_up replaces it with 0.
		state = 12;
		keep(trough, nearest(npc, shape::trough));
		keep(well, nearest(npc, shape::well));
		Game_object* trough_obj = held(trough);
		if (trough_obj == nullptr) {
			give_up();
			return;
		}
		const int d = npc->direction_to(*trough_obj);
		if (held(well) != nullptr) {
			npc->change_frame(facing(11, d));
			sound_at(sfx::water, trough_obj);
			// One bucket raises the trough by one level. From level 0 it takes three trips through
			// states 16, 17, 13 and 14, and at 3 the smith puts the bucket down.
			trough_obj->change_frame(std::min(trough_obj->get_framenum() + 1, 3));
			if (trough_obj->get_framenum() <= 2) {
				state = 16;
			}
		} else {
			// With no well to go back to, a single pour sets the trough straight to its full frame
			// 3.
			npc->assign_action(new Sequence_actor_action(
			    frame_step(facing(11, d)),
			    new Frames_actor_action(3, 5, trough_obj, translate_sound_effect(sfx::water), volume, 0, trough_obj)));
		}
		break;
	}
	case 15: {
		keep(trough, nearest(npc, shape::trough));
		Game_object* trough_obj = held(trough);
		if (trough_obj == nullptr || anvil_obj == nullptr || blank_obj == nullptr) {
			give_up();
			return;
		}
		npc->assign_action(quench_sequence(npc, trough_obj, blank_obj));
		state = 18;
		break;
	}
	case 16:
		keep(well, nearest(npc, shape::well));
		if (Game_object* well_obj = held(well)) {
			npc->assign_action(path_to(npc, forge_offset(*well_obj, -1, 1)));
		}
		state = 17;
		break;
	case 17:
		// Set before the checks, so that give_up can still replace it with 0 when the well or
		// crank is missing.
		state = 13;
		keep(well, nearest(npc, shape::well));
		keep(well_crank, nearest(npc, shape::well_crank));
		if (held(well) == nullptr || held(well_crank) == nullptr) {
			give_up();
			return;
		}
		draw_water();
		break;
	case 18:
		state = 0;
		break;
	default:
		// An unknown state returns without asking for another step.
		return;
	}
	npc->begin_stepping(forge_step_delay, start_delay);
}

void Forge_schedule::ending(int) {
	// The movable work objects are taken away, while the fixtures below stay and go back to their
	// resting frame 0.
	for (Game_object_weak* ref : {&tongs, &hammer, &bucket, &blank}) {
		remove_work_object(*ref);
	}
	for (const int s : {shape::fire, shape::bellows, shape::well_crank}) {
		set_frame(nearest(npc, s), 0);
	}
}
