/*
 * Sends NPCs to sit, sleep and eat, and clears up after them. Actor::sit_down_on serves the
 * sitting and both eating schedules: it settles on a chair, walks the NPC there and lets
 * Sit_actor_action test the chair again on arrival. The now_what methods read the low four bits of
 * the NPC's frame to learn whether it sits or lies, and choose the next step from that and from
 * what they remember. Chairs, beds, tables and plates are held weakly, so the pointers are locked
 * before use and may turn out empty.
 */
#include "schedules/rest_schedules.h"

#include "actors/actor.h"
#include "actors/npc_proximity.h"
#include "actors/path_walk.h"
#include "actors/pathfinder_clients.h"
#include "audio/audio.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/chunks.h"
#include "objs/directions.h"
#include "objs/ireg_game_object.h"
#include "objs/object_factory.h"
#include "shapes/shapeinf/shape_info.h"
#include "usecode/ucmachine.h"
#include "usecode/usecode_script.h"

#include <algorithm>

namespace {
// Lifts are compared by floor, five units to each: 5 and 9 share floor 1, 10 is on floor 2.
constexpr int rest_schedules_floor_band = 5;
constexpr int bed_search_distance = 24;
constexpr int chair_search_distance = 24;
constexpr int rest_schedules_table_search_distance = 20;
constexpr int bedtime_function = 1570;
constexpr int barge_start_function = 1588;
constexpr int si_person_lying_flat = 214;
constexpr int rest_schedules_put_down_volume = 153;

constexpr int quarter_dx[4] = {0, 1, 0, -1};
constexpr int quarter_dy[4] = {-1, 0, 1, 0};

int rest_schedules_pose_of(const Game_object* obj) {
	return obj->get_framenum() & 15;
}

Game_window* rest_schedules_window() {
	return Game_window::get_instance();
}

void run_usecode(int fun, Game_object* item, int event) {
	Game_window* gwin = rest_schedules_window();
	if (gwin != nullptr && gwin->get_usecode() != nullptr) {
		gwin->get_usecode()->run_function(fun, item, event);
	}
}

// The tile in front of a chair by its facing.
Tile_pos seat_tile(const Game_object& chair) {
	const Tile_pos at = chair.get_tile_pos();
	const int q = chair.get_framenum() % 4;
	return Tile_pos(wrap_tile(at.x + quarter_dx[q]), wrap_tile(at.y + quarter_dy[q]), at.z);
}

void take_away(Game_object* obj) {
	obj->add_dirty();
	obj->remove_self();
}

// The nearest food within two tiles of the actor (closer than 500); null when
// none lies there.
Game_object* nearest_food(Actor* actor) {
	Game_object_vector found;
	actor->search_nearby(found, rest_shape::food, 2, 0);
	Game_object* best = nullptr;
	int best_distance = 500;
	for (Game_object* f : found) {
		const int d = actor->distance_to(*f);
		if (d < best_distance) {
			best_distance = d;
			best = f;
		}
	}
	return best;
}

// A diner eats now and then: a bite takes the food away one time in five.
void eat_a_bit(Actor* actor, Game_object* food) {
	// The food may be gone after this, so the caller must not use it again; the message does not
	// depend on the bite.
	if (Random::below(5) == 0) {
		take_away(food);
	}
	if (actor->can_talk() && Random::below(4) != 0) {
		actor->say_random_message(37, 40);
	}
}
} // namespace

const std::vector<int>& eating_table_shapes() {
	// The order matters: find_table goes through these in turn, so a table of an earlier shape
	// wins over a nearer one of a later shape.
	static const std::vector<int> shapes = {971, 633, 847, 890, 964};
	return shapes;
}

const std::vector<int>& chair_shapes() {
	static const std::vector<int> shapes = {rest_shape::chair, rest_shape::chair_other};
	return shapes;
}

std::vector<int> bed_shapes() {
	std::vector<int> shapes = {rest_shape::bed, rest_shape::bed_wide};
	if (game_type == BLACK_GATE) {
		shapes.push_back(rest_shape::bg_bed);
		shapes.push_back(rest_shape::bg_bed_other);
	}
	return shapes;
}

// Moves the actor's own tile onto the table's edge, or answers -1 throughout when the actor stands
// beyond reach or off a corner. Take a table over x 10 to 13 and y 20 to 22: from (15, 21) off_x
// is 5 - 3 = 2 and off_y 0, and the spot is (13, 21).
Tile_pos plate_spot_on(const Game_object& table, const Actor& actor, int reach) {
	const Tile_rect foot = table.ground_rect();
	const Tile_pos at = actor.get_tile_pos();
	// How far the actor stands off each axis of the rectangle.
	const int dx = wrapped_delta(at.x, foot.x);
	const int dy = wrapped_delta(at.y, foot.y);
	const int off_x = dx < 0 ? -dx : std::max(0, dx - (foot.w - 1));
	const int off_y = dy < 0 ? -dy : std::max(0, dy - (foot.h - 1));
	if (off_x > reach || off_y > reach) {
		return Tile_pos(-1, -1, -1);
	}
	Tile_pos spot(at.x, at.y, table.get_lift() + table.get_info().get_3d_height());
	const Tile_pos tpos = table.get_tile_pos();
	if (dy >= 0 && dy < foot.h) {
		// Level with the table's rows: onto the nearer edge column.
		spot.x = static_cast<int16_t>(wrapped_delta(at.x, tpos.x) > 0 ? wrap_tile(foot.x + foot.w - 1) : foot.x);
	} else {
		spot.y = static_cast<int16_t>(dy < 0 ? foot.y : wrap_tile(foot.y + foot.h - 1));
	}
	// Off a corner just one coordinate was moved: from (15, 24) a table over x 10 to 13 and y 20
	// to 22 gives (15, 22), which is not on it, so no plate goes there.
	if (!foot.has_world_point(spot.x, spot.y)) {
		return Tile_pos(-1, -1, -1);
	}
	return spot;
}

Game_object* put_plate_at(const Tile_pos& spot) {
	Game_object_shared plate = make_movable_object(rest_shape::plate, 4 + Random::below(2));
	if (!plate) {
		return nullptr;
	}
	plate->set_flag(Ireg_game_object::is_temporary);
	plate->move_to_tile(spot);
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_sound_effect_at(Schedule_with_objects::put_down_sfx(), spot.x, spot.y, spot.z, rest_schedules_put_down_volume);
	}
	// The world holds it now.
	return plate.get();
}

void clear_food_near(Actor* actor) {
	Game_object_vector found;
	actor->search_nearby(found, rest_shape::food, 2, 0);
	for (Game_object* food : found) {
		take_away(food);
		if (actor->can_talk()) {
			actor->say_random_message(37, 40);
		}
	}
}

// Actor::sit_down_on and its action

bool Actor::sit_down_on(Actor* actor, Game_object* chair, int delay, Game_object*& out) {
	// A chair passed in is refused only when its front tile is blocked; with null the chairs found
	// near are tried in turn until one is free and can be reached. out is written only on success,
	// and stepping starts here, so a caller that gets true has no need to step the actor.
	Tile_pos sitloc;
	if (chair != nullptr) {
		sitloc = seat_tile(*chair);
		if (chair->front_tile_blocked(actor)) {
			return false;
		}
	} else {
		Game_object_vector chairs;
		actor->nearest_of_shapes(chairs, chair_shapes(), chair_search_distance);
		for (Game_object* c : chairs) {
			const Tile_pos loc = seat_tile(*c);
			if (c->front_tile_blocked(actor)) {
				continue;
			}
			Actor_pathfinder_client client(actor, 1);
			Path_walking_actor_action* walk = Path_walking_actor_action::make_path(actor->get_tile_pos(), c->get_tile_pos(), client);
			if (walk == nullptr) {
				continue;
			}
			// The path served only as a test of reach; walk_then_do below plans the real one.
			delete walk;
			chair = c;
			sitloc = loc;
			break;
		}
		if (chair == nullptr) {
			return false;
		}
	}
	// Four chair sides become eight directions: frame 7 is side 3 and direction 6.
	const int o = standing_frame_for(2 * (chair->get_framenum() % 4));
	const int8_t frames[2] = {static_cast<int8_t>(o + rest_pose::sitting_down), static_cast<int8_t>(o + rest_pose::seated)};
	auto* sit = new Sit_actor_action(frames, chair, sitloc);
	const bool persistent = actor->get_npc_num() == 0 || actor->get_flag(Ireg_game_object::in_party);
	actor->assign_action(Actor_action::walk_then_do(actor, sitloc, sit, false, persistent));
	actor->begin_stepping(250, delay);
	out = chair;
	return true;
}

Sit_actor_action::Sit_actor_action(const int8_t* frames, Game_object* c, const Tile_pos& loc)
    : Frames_actor_action(frames, 2, 200), chair(c->weak_from_this()), chair_pos(c->get_tile_pos()), sitloc(loc) {}

int Sit_actor_action::step(Actor* actor) {
	if (!begun) {
		begun = true;
		// Checked once, on the first step after the walk: if the chair has vanished or moved, or
		// its seat was taken meanwhile, the actor speaks up and the sitting frames are not played.
		const Game_object_shared c = chair.lock();
		if (c == nullptr || c->get_tile_pos() != chair_pos || Tile_pos::seat_blocked(sitloc, actor)) {
			actor->say_random_message(256, 260);
			return 0;
		}
	}
	return Frames_actor_action::step(actor);
}

// Sit_schedule

Sit_schedule::Sit_schedule(Actor* n, Game_object* c) : Schedule(n) {
	if (c != nullptr) {
		chair = c->weak_from_this();
	}
}

void Sit_schedule::im_dormant() {
	npc->assign_action(nullptr);
}

void Sit_schedule::now_what() {
	const Game_object_shared c = chair.lock();
	if (c && rest_schedules_pose_of(npc) == rest_pose::seated && npc->distance_to(*c) <= 1) {
		if (c->get_info().get_barge_type() == 2 && !barge_asked) {
			// Asked once by each sitter's schedule. The loop below stops at the first party member
			// who is missing or not seated, and then nothing starts.
			barge_asked = true;
			Game_window* gwin = rest_schedules_window();
			if (gwin != nullptr && gwin->get_moving_barge() == nullptr && npc->get_flag(Ireg_game_object::in_party)) {
				bool all_seated = gwin->get_main_actor() != nullptr && rest_schedules_pose_of(gwin->get_main_actor()) == rest_pose::seated;
				const Party_roster& party = gwin->get_party_roster();
				for (int i = 0; all_seated && i < party.get_count(); ++i) {
					const Actor* member = party.get_member(i);
					all_seated = member != nullptr && rest_schedules_pose_of(member) == rest_pose::seated;
				}
				if (all_seated && Game_object::nearest_of_shapes_at(c->get_tile_pos(), {rest_shape::barge}, 24) != nullptr) {
					// The party has sat down on a vehicle: it starts.
					run_usecode(barge_start_function, gwin->get_main_actor(), 1);
				}
			}
		}
		return;
	}
	// Starts as the present chair, so a failed try, which leaves out untouched, keeps it. Until a
	// try has succeeded there is no delay; after that it is 1000 to 1999.
	Game_object* chosen = c.get();
	const int delay = sat ? Random::below(1000) + 1000 : 0;
	if (Actor::sit_down_on(npc, c.get(), delay, chosen)) {
		sat = true;
	} else {
		npc->begin_stepping(200, 1000);
	}
	if (chosen != nullptr) {
		chair = chosen->weak_from_this();
	} else {
		chair.reset();
	}
}

// Sleep_schedule

Sleep_schedule::Sleep_schedule(Actor* n)
    : Schedule(n), spread0(game_type == BLACK_GATE ? 3 : 7), spread1(game_type == BLACK_GATE ? 16 : 20) {}

void Sleep_schedule::im_dormant() {
	npc->assign_action(nullptr);
}

void Sleep_schedule::set_bed(Game_object* b) {
	npc->assign_action(nullptr);
	if (b != nullptr) {
		bed = b->weak_from_this();
	} else {
		bed.reset();
	}
	state = 0;
	for_nap_time = true;
}

// State 0 looks for a bed, 1 walks to it and 2 is asleep. With a bed in hand, one call starts the
// walk and a later one runs arrive; without one, the search comes next and no_bed last.
void Sleep_schedule::now_what() {
	const bool lying = rest_schedules_pose_of(npc) == rest_pose::lying;
	if (const Game_object_shared b = bed.lock()) {
		// Somebody else on the bed makes the NPC forget it; state 0 then lets this same call
		// search for another.
		if ((state == 0 || state == 1) && b->footprint_taken_by_other(npc)) {
			bed.reset();
			state = 0;
			npc->stop_action();
		} else {
			if (!lying && state == 0) {
				go_to_bed(b.get());
			} else if (!lying && state == 1) {
				npc->stop_action();
				arrive();
			}
			return;
		}
	}
	if (state == 0) {
		Game_object* found = nullptr;
		if (!npc->get_flag(Ireg_game_object::asleep)) {
			int best = 100;
			for (const int shape : bed_shapes()) {
				Game_object_vector beds;
				npc->search_nearby(beds, shape, bed_search_distance, 0);
				for (Game_object* b : beds) {
					const int d = npc->distance_to(*b);
					if (d < best && !b->footprint_taken_by_other(npc) && clear_line_between(npc, b)) {
						best = d;
						found = b;
					}
				}
			}
		}
		if (found != nullptr) {
			if (!lying) {
				go_to_bed(found);
			}
			return;
		}
	}
	no_bed();
}

void Sleep_schedule::go_to_bed(Game_object* b) {
	state = 1;
	// The part of the bed that carries the spread.
	Game_object_vector parts;
	b->search_nearby(parts, b->get_shapenum(), 1, 0);
	for (Game_object* part : parts) {
		const int f = part->get_framenum();
		// A bed may be built of parts of one shape; the part on the same floor whose frame lies
		// within the spread range becomes the bed, since arrive and ending change that frame.
		if (part->get_lift() / rest_schedules_floor_band == b->get_lift() / rest_schedules_floor_band && f >= spread0 && f <= spread1) {
			b = part;
			break;
		}
	}
	bed = b->weak_from_this();
	const Shape_info& info = b->get_info();
	const Tile_pos at = b->get_tile_pos();
	const int frame = b->get_framenum();
	// Aims at the middle of the bed at floor height: x 50 with 6 tiles gives 47, and a lift of 7
	// becomes 5.
	const Tile_pos target(wrap_tile(at.x - info.get_3d_xtiles(frame) / 2), wrap_tile(at.y - info.get_3d_ytiles(frame) / 2),
	                      at.z - at.z % rest_schedules_floor_band);
	Actor_pathfinder_client client(npc, 3);
	if (Path_walking_actor_action* walk = Path_walking_actor_action::make_path(npc->get_tile_pos(), target, client)) {
		npc->assign_action(walk);
	}
	// Stepped even with no path: arrive then measures the distance, and from more than 3 tiles
	// away goes back to state 0.
	npc->begin_stepping(200, 0);
}

void Sleep_schedule::arrive() {
	const Game_object_shared b = bed.lock();
	if (!b || npc->distance_to(*b) > 3) {
		state = 0;
		npc->begin_stepping(200, 0);
		return;
	}
	const int shape = b->get_shapenum();
	const int west_or_north = shape == rest_shape::bed || shape == rest_shape::bg_bed ? 6 : 0;
	const int frame = standing_frame_for(west_or_north) + rest_pose::lying;
	// Kept for ending, which looks around here for a floor tile to put the sleeper back on.
	floorloc = npc->get_tile_pos();
	// A script from ending may still be waiting to draw the spread back and would undo the frame
	// set below.
	Usecode_script::halt_all_for_object(b.get());
	const int f = b->get_framenum();
	// In the spread range odd frames are drawn back and even ones cover the sleeper: 7 becomes 8,
	// and a frame already even stays. Beds with lower frames have no spread, and the NPC lies on
	// top, raised by the bed's height.
	bool under = f >= spread0 && f % 2 == 0;
	if (f >= spread0 && f <= spread1 - 1 && f % 2 == 1) {
		b->change_frame(f + 1);
		under = true;
	}
	const bool flat = !npc->is_intelligent() || (game_type == SERPENT_ISLE && npc->get_shapenum() == si_person_lying_flat);
	// The lying tile is shifted on both axes for a body lower than four: a height of 2 gives -2,
	// while 4 or more gives 0.
	const int offset = flat ? 0 : std::min(npc->get_info().get_3d_height(), 4) - 4;
	// Already in the lying frame, the actor lies down without the animation.
	npc->change_frame(frame);
	npc->fall_asleep();
	const Tile_pos at = b->get_tile_pos();
	const int lift = at.z + (under ? 0 : b->get_info().get_3d_height());
	npc->move(wrap_tile(at.x + offset), wrap_tile(at.y + offset), lift);
	state = 2;
	if (for_nap_time) {
		run_usecode(bedtime_function, b.get(), 1);
	}
}

void Sleep_schedule::no_bed() {
	if (npc->get_npc_num() == 0) {
		npc->begin_stepping(standard_delay(), 0);
		return;
	}
	if (rest_schedules_pose_of(npc) == rest_pose::lying) {
		return;
	}
	if (state == 1) {
		npc->stop_action();
		state = 0;
		npc->begin_stepping(200, 0);
		return;
	}
	if (state == 2) {
		return;
	}
	const Tile_pos here = npc->get_tile_pos();
	// Looks for room for the lying frame within 3 tiles, first toward 6 and then 0. A spot more
	// than a tile off is walked to when there is a path, and the next call tries again from there;
	// failing that the NPC lies down where it stands.
	for (const int dir : {6, 0}) {
		const int frame = standing_frame_for(dir) + rest_pose::lying;
		const Tile_pos spot = World_chunk::find_free_spot(here, 3, npc->get_shapenum(), frame, 0, dir);
		if (spot.x == -1) {
			continue;
		}
		if (here.distance(spot) > 1) {
			Actor_pathfinder_client client(npc);
			if (Path_walking_actor_action* walk = Path_walking_actor_action::make_path(here, spot, client)) {
				npc->assign_action(walk);
				npc->begin_stepping(200, 0);
				return;
			}
		}
		npc->change_frame(frame);
		npc->fall_asleep();
		npc->move_to_tile(here);
		return;
	}
	npc->change_frame(standing_frame_for(6) + rest_pose::lying);
	npc->fall_asleep();
	npc->move_to_tile(here);
}

void Sleep_schedule::ending(int new_type) {
	if (new_type == Actor::sleep_schedule || new_type == Actor::wait_schedule) {
		return;
	}
	bool animate = false;
	int rise_dir = 0;
	const Game_object_shared b = bed.lock();
	if (b && rest_schedules_pose_of(npc) == rest_pose::lying && npc->distance_to(*b) <= 7) {
		// An x of -1 means no floor tile was noted, so the sleeper's own tile is used, lowered to
		// its floor: lift 8 becomes 5.
		if (floorloc.x == -1) {
			floorloc = npc->get_tile_pos();
			floorloc.z = static_cast<int16_t>(floorloc.z - floorloc.z % rest_schedules_floor_band);
		}
		Tile_pos spot = World_chunk::find_free_spot(floorloc, 6, npc->get_shapenum(), 0, 0, -1);
		if (spot.x == -1) {
			spot = World_chunk::find_free_spot(floorloc, 6, npc->get_shapenum(), 0, 1, -1);
		}
		floorloc = spot;
		// A fight, or a waking by proximity, gets the NPC up at once, without the scripts.
		animate = new_type != Actor::combat_schedule && !Npc_proximity_handler::woken_by_proximity;
		const int f = b->get_framenum();
		// Just a covering spread is drawn back, f - 1 undoing the f + 1 of arrive; with another
		// frame, or somebody else on the bed, the rising poses are skipped too.
		if (animate && f >= spread0 && f <= spread1 && f % 2 == 0 && !b->footprint_taken_by_other(npc)) {
			// The spread is drawn back as the sleeper gets up.
			auto* script = new Usecode_script(b.get());
			script->append_values({Usecode_script::finish_marker, Usecode_script::delay_ticks, 3, Usecode_script::frame, f - 1});
			script->queue_start(1);
			if (floorloc.x >= 0) {
				const Tile_pos centre = b->footprint_center();
				rise_dir = direction_of_delta(wrapped_delta(centre.y, floorloc.y), wrapped_delta(centre.x, floorloc.x));
			}
		} else {
			animate = false;
		}
	}
	if (floorloc.x >= 0) {
		npc->move_to_tile(floorloc);
	}
	npc->put_flag_bit(Ireg_game_object::asleep, false);
	// 48 keeps the two facing bits and clears the pose, so frame 29 becomes 16.
	npc->change_frame(npc->get_framenum() & 48);
	if (animate) {
		auto* script = new Usecode_script(npc);
		script->append_values({Usecode_script::dont_halt_marker, Usecode_script::face_dir, rise_dir,
		                       Usecode_script::frame_0 + rest_pose::rising, Usecode_script::delay_ticks, 1,
		                       Usecode_script::frame_0 + rest_pose::risen, Usecode_script::delay_ticks, 1,
		                       Usecode_script::frame_0 + rest_pose::rising, Usecode_script::delay_ticks, 1,
		                       Usecode_script::frame_0});
		script->queue_start(1);
	}
	if (Game_window* gwin = rest_schedules_window()) {
		gwin->set_all_dirty();
	}
	Npc_proximity_handler::woken_by_proximity = false;
	state = 0;
}

// Eat_schedule

void Eat_schedule::im_dormant() {
	npc->assign_action(nullptr);
}

Game_object* Eat_schedule::find_table() const {
	const int band = npc->get_lift() / rest_schedules_floor_band;
	for (const int shape : eating_table_shapes()) {
		Game_object_vector tables;
		npc->search_nearby(tables, shape, rest_schedules_table_search_distance, 0);
		for (Game_object* t : tables) {
			if (t->get_lift() / rest_schedules_floor_band != band) {
				continue;
			}
			Game_object_vector chairs;
			if (t->nearest_of_shapes(chairs, chair_shapes(), 3) != nullptr) {
				return t;
			}
		}
	}
	return nullptr;
}

Game_object* Eat_schedule::set_plate(Game_object* t) {
	const Tile_pos spot = plate_spot_on(*t, *npc, 3);
	if (spot.x == -1) {
		return nullptr;
	}
	return put_plate_at(spot);
}

// A full meal runs 2 find a table, 3 set a plate, 1 remember the plate, 4 put food on it, 5 sit
// down, 0 eat, 7 clear away, then 6, which loiters. A missing thing sends it back to 1 or 6, and
// from 6 chance leads to 2 or 1 until the NPC has eaten.
void Eat_schedule::now_what() {
	int start = Random::below(12000) + 5000;
	switch (state) {
	case 0:
		if (Game_object* food = nearest_food(npc)) {
			eat_a_bit(npc, food);
			ate = true;
		} else {
			state = 7;
			start = Random::below(5000) + 3000;
		}
		break;
	case 1: {
		plate.reset();
		state = 6;
		Game_object_vector plates;
		npc->search_nearby(plates, rest_shape::plate, 1, 0);
		for (Game_object* p : plates) {
			if (p->get_lift() / rest_schedules_floor_band == npc->get_lift() / rest_schedules_floor_band) {
				plate = p->weak_from_this();
				state = 4;
				start = 0;
				break;
			}
		}
		break;
	}
	case 2: {
		Game_object* t = find_table();
		if (t == nullptr) {
			table.reset();
			state = 6;
			break;
		}
		table = t->weak_from_this();
		const Tile_pos spot = World_chunk::find_free_spot_for(t->get_tile_pos(), 2, *npc, 0, 0);
		state = 3;
		// The walk steps the NPC itself, so this returns; without one, state 3 tries from where
		// the NPC stands, 500 later.
		if (spot.x != -1 && npc->walk_to_tile_by_path(npc->get_tile_pos(), spot, standard_delay(),
		                                               Random::below(1000) + 500, 0, 3)) {
			return;
		}
		start = 500;
		break;
	}
	case 3: {
		const Game_object_shared t = table.lock();
		Game_object* made = t ? set_plate(t.get()) : nullptr;
		if (made != nullptr) {
			plate = made->weak_from_this();
			plate_created = true;
			start = 0;
			state = 1;
		} else {
			state = 6;
		}
		break;
	}
	case 4: {
		const Game_object_shared p = plate.lock();
		if (!p) {
			state = 1;
			break;
		}
		Game_object_shared food = make_movable_object(rest_shape::food, Random::below(31));
		if (food) {
			const Tile_pos at = p->get_tile_pos();
			food->move(at.x, at.y, at.z + 1);
		}
		state = 5;
		break;
	}
	case 5:
		if (rest_schedules_pose_of(npc) == rest_pose::seated) {
			state = 0;
			break;
		}
		{
			Game_object* chosen = nullptr;
			// The state stays 5, so a call after the walk sees the seated pose and moves on to
			// eating.
			if (Actor::sit_down_on(npc, nullptr, 0, chosen)) {
				return;
			}
		}
		start = 500;
		break;
	case 6: {
		// The loitering may send the NPC off on an errand, which ends this
		// schedule: nothing of it is touched after that.
		Actor* const actor = npc;
		const Schedule* const self = this;
		Loiter_schedule::now_what();
		if (actor->get_schedule() != self) {
			return;
		}
		if (!ate) {
			// One in three goes for a table; half of the rest, again a third, looks for a plate;
			// the last third goes on loitering.
			if (Random::below(3) == 0) {
				state = 2;
			} else if (Random::below(2) == 0) {
				state = 1;
			}
		}
		return;
	}
	case 7:
	default:
		if (const Game_object_shared p = plate.lock(); p && plate_created) {
			take_away(p.get());
		}
		plate.reset();
		plate_created = false;
		state = ate ? 6 : 1;
		break;
	}
	npc->begin_stepping(250, start);
}

void Eat_schedule::ending(int) {
	clear_food_near(npc);
	// A plate that was found and not made here is left on its table.
	if (const Game_object_shared p = plate.lock(); p && plate_created) {
		take_away(p.get());
	}
	plate.reset();
	plate_created = false;
}

// Eat_at_inn_schedule

void Eat_at_inn_schedule::im_dormant() {
	npc->assign_action(nullptr);
}

void Eat_at_inn_schedule::now_what() {
	const bool seated = rest_schedules_pose_of(npc) == rest_pose::seated;
	// The pose alone does not count: sat is set once the NPC is seated with a chair within a tile.
	if (!sat && seated && Game_object::nearest_of_shapes_at(npc->get_tile_pos(), chair_shapes(), 1) != nullptr) {
		sat = true;
	}
	if (sat && seated) {
		if (Game_object* food = nearest_food(npc)) {
			eat_a_bit(npc, food);
		} else if (npc->can_talk() && Random::below(4) != 0) {
			npc->say_random_message(32, 36);
		}
		npc->begin_stepping(250, Random::below(12000) + 5000);
		return;
	}
	Game_object* chosen = nullptr;
	// Success already steps the NPC, so just a failure asks for a new try, 5000 later.
	if (!Actor::sit_down_on(npc, nullptr, 0, chosen)) {
		npc->begin_stepping(250, 5000);
	}
}

void Eat_at_inn_schedule::ending(int) {
	clear_food_near(npc);
}
