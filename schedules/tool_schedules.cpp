// Farmers and miners: work with a tool between spells of loitering.
#include "schedules/tool_schedules.h"

#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/path_walk.h"
#include "actors/pathfinder_clients.h"
#include "audio/audio.h"
#include "files/random.h"
#include "objs/ireg_game_object.h"
#include "objs/object_factory.h"

#include <array>

namespace {
constexpr int work_distance = 24;
constexpr int work_speed = 200;
constexpr int pick_sound = 5;
constexpr int pick_volume = 153;

bool tool_odd_draw() { return (Random::below(0x8000) & 1) != 0; }

bool in_world(const Game_object& obj) { return obj.get_owner() == nullptr && obj.get_chunk() != nullptr; }

// Climbs from owner to owner, so a tool in a bag in someone's pack leads to that someone. Null
// means nothing holds the object.
Container_game_object* outermost_owner(const Game_object& obj) {
	Container_game_object* top = obj.get_owner();
	while (top != nullptr && top->get_owner() != nullptr) {
		top = top->get_owner();
	}
	return top;
}

// The Avatar and the party keep what they carry.
bool of_the_party(const Actor* actor) {
	return actor != nullptr && (actor->get_npc_num() == 0 || actor->get_party_index() >= 0 ||
	                            actor->get_flag(Ireg_game_object::in_party));
}
} // namespace

// Tool_schedule

void Tool_schedule::get_tool() {
	Game_object_shared made = make_movable_object(tool_shape, 0);
	tool = made;
	const bool party = of_the_party(npc);
	// Both hands are emptied: members of the party get the item back in their pack, others lose
	// it.
	for (const int spot : {Actor::rhand, Actor::lhand}) {
		Game_object* held = npc->object_in_spot(spot);
		if (held == nullptr) {
			continue;
		}
		if (party) {
			// Into the pack as it is: the actor's own adding would ready it
			// again.
			const Game_object_shared keep = held->shared_from_this();
			npc->remove(held);
			npc->Container_game_object::add(held, true);
		} else {
			held->remove_self();
		}
	}
	if (!npc->add_to_spot(made.get(), Actor::lhand, true, true)) {
		npc->Container_game_object::add(made.get(), true);
	}
}

// Expiry means the tool was destroyed. One that merely lies elsewhere still exists and is not
// replaced.
void Tool_schedule::ensure_tool() {
	if (tool.expired()) {
		get_tool();
	}
}

void Tool_schedule::ending(int) {
	Game_object_shared t = tool.lock();
	if (t == nullptr) {
		return;
	}
	// A tool someone of the party took is theirs now.
	Container_game_object* top = outermost_owner(*t);
	const Actor* holder = top != nullptr ? top->to_actor_const() : nullptr;
	if (holder != nullptr && holder != npc && of_the_party(holder)) {
		return;
	}
	// Reached too when the tool lies on the ground or in a chest, so it does not outlast the work.
	t->remove_self();
}

// False means no path was found and no action assigned, so the caller has to choose another state.
// On true the walk may still end short, hence the distance tests in the states that follow.
bool Tool_schedule::walk_and_face(Game_object* target) {
	Actor_pathfinder_client client(npc, 2);
	Path_walking_actor_action* walk =
	    Path_walking_actor_action::make_path(npc->get_tile_pos(), target->get_tile_pos(), client);
	if (walk == nullptr) {
		return false;
	}
	npc->assign_action(new Sequence_actor_action(walk, new Face_pos_actor_action(target, work_speed)));
	return true;
}

// Shows the swing and ends on the standing frame: the fifth slot in shown leaves room for it after
// four swing frames. Returns false, with nothing assigned, when there are no swing frames to show.
bool Tool_schedule::swing_at(Game_object* target, int sfx) {
	const int dir = npc->direction_to(*target);
	std::array<int, 4> frames{};
	const int n = npc->swing_frames(tool_shape, false, dir, frames);
	if (n <= 0) {
		return false;
	}
	std::array<int8_t, 5> shown{};
	for (int i = 0; i < n; ++i) {
		shown[static_cast<size_t>(i)] = static_cast<int8_t>(frames[static_cast<size_t>(i)]);
	}
	shown[static_cast<size_t>(n)] = static_cast<int8_t>(standing_frame_for(dir));
	if (sfx >= 0) {
		npc->assign_action(new Frames_actor_action(shown.data(), n + 1, work_speed, nullptr, sfx, pick_volume, 0, target));
	} else {
		npc->assign_action(new Frames_actor_action(shown.data(), n + 1, work_speed));
	}
	return true;
}

bool Tool_schedule::loiter() {
	Actor* actor = npc;
	// Taken before the call, because afterwards this object may be gone; the comparison uses only
	// the locals. On false the caller must return without touching a member.
	const int type = actor->get_schedule_type();
	Loiter_schedule::now_what();
	// A street errand may have taken over (and this schedule gone).
	return actor->get_schedule_type() == type;
}

// Farmer_schedule

void Farmer_schedule::spread() {
	Game_object_vector crops;
	npc->nearest_of_shapes(crops, {crop_shape}, work_distance);
	// Only the second half of the list is considered, each crop with one chance in four: of 7
	// crops, those at index 3 to 6.
	for (size_t i = crops.size() / 2; i < crops.size(); ++i) {
		if (Random::below(4) != 0) {
			continue;
		}
		Game_object* c = crops[i];
		const int frame = c->get_framenum();
		// Frames come in groups of four, the low two bits giving the stage. For group 8, frames 8
		// and 9 move up by one while 10 and 11 stay.
		if ((frame & ~3) == crop_group && (frame & 3) <= 1) {
			c->change_frame(frame + 1);
		}
	}
	++spread_count;
}

// State 1 picks a crop and walks to it, 2 swings, 3 decides what the swing did, and 4 loiters.
// States 2 and 3 check the crop afresh, as it may have been taken away between calls.
void Farmer_schedule::now_what() {
	ensure_tool();
	const int d = standard_delay();
	int delay = 0;
	if (state == 0) {
		state = 1;
	}
	switch (state) {
	case 1: {
		crop.reset();
		if (npc->can_talk() && Random::below(5) == 0) {
			npc->say_random_message(96, 98);
		}
		Game_object_vector crops;
		npc->nearest_of_shapes(crops, {crop_shape}, work_distance);
		Game_object* chosen = nullptr;
		Game_object* fallback = nullptr;
		for (Game_object* c : crops) {
			if ((c->get_framenum() & 3) == 3) {
				continue;
			}
			// Each crop has one chance in three, and the last one refused is kept as the fallback,
			// so a usable crop in the list always leads to a choice.
			if (Random::below(3) == 0) {
				chosen = c;
				break;
			}
			fallback = c;
		}
		if (chosen == nullptr) {
			chosen = fallback;
		}
		if (chosen != nullptr && walk_and_face(chosen)) {
			crop = chosen->weak_from_this();
			state = 2;
		} else {
			state = 4;
			delay = 1000 + Random::below(1000);
		}
		break;
	}
	case 2: {
		Game_object_shared c = crop.lock();
		if (c != nullptr && in_world(*c) && npc->distance_to(*c) <= 2) {
			crop_group = c->get_framenum() & ~3;
			state = swing_at(c.get()) ? 3 : 4;
		} else {
			state = 1;
		}
		break;
	}
	case 3: {
		Game_object_shared c = crop.lock();
		if (c == nullptr || !in_world(*c)) {
			state = 1;
			break;
		}
		if (npc->can_talk() && Random::below(8) == 0) {
			npc->say_random_message(63, 65);
		}
		if (Random::below(3) != 0) {
			state = 2;
			delay = 250;
			break;
		}
		// Moves the crop to the last frame of its group, 9 becoming 11, which state 1 passes over.
		c->change_frame(c->get_framenum() | 3);
		crop.reset();
		state = Random::below(4) == 0 ? 4 : 1;
		if (crop_group >= 0 && spread_count < most_spreads && tool_odd_draw()) {
			spread();
		}
		delay = 500 + Random::below(2000);
		break;
	}
	default:
		if (!loiter()) {
			return;
		}
		if (!tool_odd_draw()) {
			state = 1;
		}
		return;
	}
	npc->begin_stepping(d, delay);
}

// Miner_schedule

void Miner_schedule::now_what() {
	ensure_tool();
	const int d = standard_delay();
	int delay = 0;
	switch (state) {
	case 0: {
		Game_object_vector rocks;
		npc->nearest_of_shapes(rocks, {rock_shape, rock_shape_other}, work_distance);
		Game_object_vector usable;
		for (Game_object* r : rocks) {
			if (r->get_framenum() <= 2) {
				usable.push_back(r);
			}
		}
		Game_object* chosen =
		    usable.empty() ? nullptr
		                   : usable[static_cast<size_t>(Random::below(static_cast<int>(usable.size()))) % usable.size()];
		if (chosen != nullptr) {
			rock = chosen->weak_from_this();
		}
		if (chosen != nullptr && walk_and_face(chosen)) {
			state = 1;
		} else {
			rock.reset();
			state = 3;
			delay = 1000 + Random::below(1000);
		}
		break;
	}
	case 1: {
		Game_object_shared r = rock.lock();
		if (r != nullptr && in_world(*r) && npc->distance_to(*r) < 3) {
			state = swing_at(r.get(), translate_sound_effect(pick_sound)) ? 2 : 3;
		} else {
			state = 0;
		}
		break;
	}
	case 2: {
		Game_object_shared r = rock.lock();
		if (r == nullptr || !in_world(*r)) {
			state = 0;
			break;
		}
		state = 1;
		// One swing in six has an effect. The rock then breaks up with a chance of 1 in 2f + 4,
		// which is 1 in 4 at frame 0 and 1 in 8 at frame 2; otherwise it wears by one frame, and
		// once at frame 3 the miner looks for another.
		if (Random::below(6) == 0) {
			const int f = r->get_framenum();
			if (f == 3) {
				state = 0;
			} else if (Random::below(2 * f + 4) == 0) {
				if (npc->can_talk()) {
					npc->say_random_message(69, 71);
				}
				const Tile_pos at = r->get_tile_pos();
				r->remove_self();
				rock.reset();
				Game_object_shared ore = f == 0 ? make_movable_object(ore_shape, Random::below(2))
				                                : make_movable_object(ore_shape_worn, Random::below(10));
				if (ore != nullptr) {
					ore->set_flag(Ireg_game_object::is_temporary);
					ore->move_to_tile(at);
				}
				state = 0;
				npc->begin_stepping(d, 0);
				return;
			} else {
				r->change_frame(f + 1);
				if (f + 1 == 3) {
					state = 0;
				}
			}
		}
		if (npc->can_talk() && Random::below(4) == 0) {
			npc->say_random_message(66, 68);
		}
		delay = 500 + Random::below(2000);
		break;
	}
	default:
		// The result of loiter is not needed here, as nothing of this schedule is touched
		// afterwards.
		if (!tool_odd_draw()) {
			loiter();
			return;
		}
		state = 0;
		break;
	}
	npc->begin_stepping(d, delay);
}
