// The local player steering a party member, the actor the view follows, and
// the party members a Friend Mode host keeps for its guests.
#include "actors/actor.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "tools/cheat.h"
#include "usecode/usecode_script.h"

#include <algorithm>
#include <iostream>

namespace {
// Object flags 16 and 22: the actor is held by a script or a scene.
constexpr int held_flag = 16;
constexpr int script_held_flag = 22;

// Taking control, keeping it, reserving for a guest and releasing all rest on this test. It reads
// the pointer unchecked, so callers rule out null first.
bool in_party_and_alive(const Actor* actor) {
	return actor->get_flag(Ireg_game_object::in_party) && !actor->get_flag(Ireg_game_object::dead);
}

bool held(const Actor* actor) {
	return actor->get_flag(held_flag) || actor->get_flag(script_held_flag);
}

bool disabled(const Actor* actor) {
	return actor->get_flag(Ireg_game_object::asleep) || actor->get_flag(Ireg_game_object::paralyzed);
}

// A script running on the companion that may be halted and that was not
// started on the companion's own behalf.
bool foreign_script_on(const Actor* actor) {
	// Each pass hands the last script back to find the next. One script that may be halted settles
	// it, and scripts marked no-halt are passed over.
	for (const Usecode_script* script = Usecode_script::find_for_object(actor); script != nullptr;
	     script = Usecode_script::find_for_object(actor, script)) {
		if (!script->is_no_halt()) {
			return true;
		}
	}
	return false;
}
} // namespace

// Parks the companion in the wait schedule and keeps its former one for control_avatar_again to
// restore. Every refusal returns before anything has changed.
bool Game_window::control_companion(int npc_number, bool override_checks) {
	Actor* actor = npc_by_number(npc_number);
	if (actor == nullptr || actor == main_actor || !in_party_and_alive(actor)) {
		return false;
	}
	if (!override_checks && disabled(actor)) {
		return false;
	}
	// saved_schedule holds a single value, so a companion already steered must be given back
	// first. Otherwise its schedule would be overwritten, and retaking the same companion would
	// save the wait schedule as its own.
	if (controlled_actor != nullptr && controlled_actor != main_actor) {
		control_avatar_again();
	}
	actor->stop_action();
	saved_schedule = actor->get_schedule_type();
	actor->set_schedule_type(Actor::wait_schedule);
	controlled_actor = actor;
	companion_override_flag = override_checks;
	set_camera_actor(actor);
	std::cout << "Friend Mode: controlling " << actor->display_name() << std::endl;
	return true;
}

bool Game_window::control_avatar_again() {
	Actor* companion = controlled_actor;
	if (companion == nullptr || companion == main_actor) {
		return false;
	}
	companion->stop_action();
	companion->set_target(nullptr);
	// -1 means that no schedule was saved, and the companion then keeps the one it has.
	if (saved_schedule >= 0) {
		int schedule = saved_schedule;
		// A follower released while combat is on joins the fight at once. Other saved schedules,
		// and any taken under the override, come back as they were.
		if (schedule == Actor::follow_avatar_schedule && combat && !companion_override_flag) {
			schedule = Actor::combat_schedule;
		}
		companion->set_schedule_type(schedule);
	}
	saved_schedule = -1;
	companion_override_flag = false;
	usecode_hold_flag = false;
	controlled_actor = main_actor;
	set_camera_actor(main_actor);
	std::cout << "Friend Mode: controlling the Avatar" << std::endl;
	return true;
}

bool Game_window::toggle_companion_control() {
	if (controlled_actor != nullptr && controlled_actor != main_actor) {
		return control_avatar_again();
	}
	// The roster is tried in order, and the first member control_companion accepts is taken.
	const std::vector<int> members = party_roster.numbers();
	for (const int num : members) {
		if (control_companion(num, false)) {
			return true;
		}
	}
	std::cout << "Friend Mode: no eligible party companion" << std::endl;
	return false;
}

void Game_window::drop_control_if_disabled() {
	Actor* c = controlled_actor;
	if (c == nullptr || c == main_actor) {
		return;
	}
	// Control under the override outlasts sleep, paralysis and scripts; it ends when the companion
	// dies or leaves the party.
	if (companion_override_flag) {
		if (!in_party_and_alive(c)) {
			control_avatar_again();
		}
		return;
	}
	const bool avatar_able = main_actor != nullptr && !disabled(main_actor) &&
	                         main_actor->property_value(Actor::health) > 0;
	// Map editing waives the first test alone. A script on the Avatar counts while the Avatar is
	// awake, not paralysed and has health above 0.
	if ((!cheat.map_edit_mode && main_actor_held()) || (avatar_able && main_actor->under_script_control()) ||
	    held(c) || foreign_script_on(c) || disabled(c) || !in_party_and_alive(c)) {
		control_avatar_again();
	}
}

void Game_window::set_camera_actor(Actor* actor) {
	// This must precede the assignment to camera_actor below, since the chunk being left is found
	// through the old value. Moves within one chunk need no tidying.
	if (actor != nullptr && actor == main_actor && camera_actor != nullptr && camera_actor != actor) {
		World_chunk* old_chunk = camera_actor->get_chunk();
		World_chunk* new_chunk = main_actor->get_chunk();
		if (old_chunk != nullptr && new_chunk != nullptr &&
		    (old_chunk->get_cx() != new_chunk->get_cx() || old_chunk->get_cy() != new_chunk->get_cy())) {
			tidy_chunks_after_move(old_chunk, new_chunk);
		}
	}
	camera_actor = actor;
	// An actor off the map has no tile to centre on.
	if (actor != nullptr && actor->get_chunk() != nullptr) {
		const Tile_pos t = actor->get_tile_pos();
		center_view_on(t.x, t.y, t.z);
	}
	set_all_dirty();
}

void Game_window::set_avatar_hold(bool on) {
	avatar_hold = on;
	if (on && main_actor != nullptr) {
		main_actor->stop_action();
		set_camera_actor(main_actor);
	}
}

// An actor already reserved is refused, because a second entry would record the wait schedule as
// the one to return to.
bool Game_window::reserve_guest_actor(int npc_number) {
	Actor* actor = npc_by_number(npc_number);
	if (actor == nullptr || actor == main_actor || !in_party_and_alive(actor) || is_guest_actor(actor)) {
		return false;
	}
	actor->stop_action();
	guest_actors.push_back(Guest_actor{actor, actor->get_schedule_type()});
	actor->set_schedule_type(Actor::wait_schedule);
	std::cout << "Friend Mode: reserved " << actor->get_name() << " for remote control" << std::endl;
	return true;
}

void Game_window::release_guest_actor(int npc_number) {
	const auto found = std::find_if(guest_actors.begin(), guest_actors.end(), [npc_number](const Guest_actor& g) {
		return g.actor->get_npc_num() == npc_number;
	});
	if (found == guest_actors.end()) {
		return;
	}
	Actor* actor = found->actor;
	actor->stop_action();
	// An actor that has died or left the party gets no new schedule; its entry is still removed.
	if (actor != main_actor && in_party_and_alive(actor)) {
		int schedule = found->schedule;
		// Combat overrides the stored schedule. Outside combat, an actor stored as loitering,
		// waiting or with a negative value is set to follow, so that it does not stay behind.
		if (combat) {
			schedule = Actor::combat_schedule;
		} else if (schedule == Actor::loiter_schedule || schedule == Actor::wait_schedule || schedule < 0) {
			schedule = Actor::follow_avatar_schedule;
		}
		actor->set_schedule_type(schedule);
	}
	guest_actors.erase(found);
}
