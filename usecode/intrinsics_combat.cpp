// The intrinsics of schedules, paths and fights: an NPC's schedule and its
// daily list, walks that end in a usecode call, reachability, and attack
// modes, targets, blows, summoned monsters and guards.
#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/monster_actor.h"
#include "actors/path_walk.h"
#include "audio/audio.h"
#include "files/exceptions.h"
#include "files/random.h"
#include "friend/combat_hooks.h"
#include "friend/friend_play.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "schedules/activity_schedules.h"
#include "schedules/combat_schedule.h"
#include "shapes/shapeid.h"
#include "shapes/shapeinf/shape_info.h"
#include "usecode/ucinternal.h"
#include "world/game_clock.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

namespace {
constexpr int sit_schedule = 16;
// get_schedule_type reports this number for a Serpent Isle NPC on a path walk, whatever its
// schedule is.
constexpr int walk_to_type = 32;
constexpr int combat_wait_schedule = 15;
// For this function path_run counts an NPC within one tile of the goal as arrived and starts no
// walk.
constexpr int check_walk_function = 0x60A;
// The event that a walk's function receives when the walk fails and the script asked to be called
// in any case.
constexpr int failure_event = 14;
constexpr int default_casting_shape = 859;

// May be null, so callers test the result before using it.
Game_window* combat_window() {
	return Game_window::get_instance();
}

// The value's integer when it is an int value, else 0.
int integer(const Uc_value& v) {
	return v.is_int() ? v.to_int() : 0;
}

// Reads one number of a position, narrowed to 16 bits. An element that is no integer gives 0, and
// 65535 becomes -1, which path_run takes as no height given.
int16_t element16(const Uc_value& v, int i) {
	return static_cast<int16_t>(integer(v.element(i)));
}

// Every running arrest of the Avatar ends: the arresting NPCs go back to
// what they did before.
void stop_arrests(Game_window& gwin) {
	constexpr int arrest_avatar_schedule = 34;
	// The NPCs are gathered first and changed afterwards, so a schedule change cannot disturb the
	// walk through the numbers.
	std::vector<Actor*> arresting;
	for (int num = 0; num < gwin.get_num_npcs(); num++) {
		Actor* npc = gwin.npc_by_number(num);
		if (npc != nullptr && npc->get_schedule_type() == arrest_avatar_schedule) {
			arresting.push_back(npc);
		}
	}
	for (Actor* npc : arresting) {
		const Schedule* s = npc->get_schedule();
		// With no schedule object, or when the earlier type is unknown or is itself an arrest, the
		// NPC loiters; going back to type 34 would only start the arrest again.
		const int before = s != nullptr ? s->get_prev_type() : -1;
		npc->change_schedule(before >= 0 && before != arrest_avatar_schedule ? before : Actor::loiter_schedule);
	}
}

// The shorter way round a world whose edges meet. Tile 1 and the last tile are 2 apart, not nearly
// the whole width.
int wrap_distance(int a, int b) {
	int d = std::abs(a - b) % c_num_tiles;
	return std::min(d, c_num_tiles - d);
}
} // namespace

// Settles the type in steps, each overriding the one before: the schedule's own report or the
// stored number, then a guest's type if there is one, then the walk type. A value that is no actor
// gives 0.
Uc_value Usecode_internal::get_schedule_type(Uc_value* parms, int) {
	Actor* npc = as_actor_or_null(value_to_object(parms[0]));
	if (npc == nullptr) {
		return Uc_value(0);
	}
	const Schedule* s = npc->get_schedule();
	int type = s != nullptr ? s->reported_type(npc) : npc->get_schedule_type();
	if (const int guest = combat_hooks::guest_schedule_type(npc); guest >= 0) {
		type = guest;
	}
	if (game_type == SERPENT_ISLE && npc->get_action() != nullptr && npc->get_action()->as_if_else_path() != nullptr) {
		type = walk_to_type;
	}
	return Uc_value(type);
}

Uc_value Usecode_internal::set_schedule_type(Uc_value* parms, int) {
	Actor* npc = as_actor_or_null(value_to_object(parms[0]));
	if (npc == nullptr) {
		return Uc_value();
	}
	const int type = integer(parms[1]);
	npc->change_schedule(type);
	Game_window* gwin = combat_window();
	// toggle_combat switches either way, so in_combat has to be tested first; otherwise giving the
	// Avatar a peaceful schedule could start combat. This applies to the Avatar alone.
	if (gwin != nullptr && npc == gwin->get_main_actor() && type != Actor::combat_schedule && gwin->in_combat()) {
		if (Audio* audio = Audio::get_ptr()) {
			audio->stop_music();
		}
		gwin->toggle_combat();
	}
	return Uc_value();
}

// Builds a whole daily list from matching arrays, or one entry from plain values. All checks come
// before the NPC is touched, so bad parameters leave its old list. Faults in the positions are
// only noted at first, so that later checks can report theirs too.
Uc_value Usecode_internal::set_new_schedules(Uc_value* parms, int num_parms) {
	const Uc_value& times = parms[1];
	const Uc_value& types = parms[2];
	const Uc_value& positions = parms[3];
	const int count = times.is_array() ? times.count() : 1;
	bool error = false;
	if (!positions.is_array()) {
		std::cerr << "set_new_schedules: parameter 4 is not an array!" << std::endl;
		error = true;
	}
	const bool three_d = num_parms > 4 && parms[4].to_int() != 0;
	// Numbers per entry in the flat position array. Four times need 8 numbers, or 12 with the flag
	// for heights.
	const int per = three_d ? 3 : 2;
	const int present = positions.is_array() ? positions.count() : 0;
	if (present < count * per) {
		std::cerr << "set_new_schedules: parameter 4 has insufficient elements! A minimum of " << per
		          << " elements per schedule are required (since 3d positions flag is "
		          << (three_d ? "true" : "false") << "); needed a minimum of\t" << count * per << ", got " << present
		          << "." << std::endl;
		error = true;
	}
	if (times.is_array()) {
		if (!types.is_array()) {
			std::cerr << "set_new_schedules: inconsistent parameters! Parameter 3 should be an array if parameter 2 "
			             "is an array."
			          << std::endl;
			return Uc_value();
		}
		if (types.count() < count) {
			std::cerr << "set_new_schedules: parameter 3 has insufficient elements! At least " << count
			          << " elements are required." << std::endl;
			return Uc_value();
		}
	} else if (types.is_array()) {
		// This mismatch is reported but does not end the call: if the array starts with an
		// integer, that first element serves as the type.
		std::cerr << "set_new_schedules: inconsistent parameters! Parameter 3 should not be an array if parameter 2 "
		             "is not an array."
		          << std::endl;
		if (types.count() == 0) {
			std::cerr << "set_new_schedules: parameter 3 has insufficient elements! At least 1 element is required."
			          << std::endl;
			return Uc_value();
		}
		if (!types.element(0).is_int()) {
			std::cerr << "set_new_schedules: parameter 3 element 0 is not an integer!" << std::endl;
			return Uc_value();
		}
	}
	if (error) {
		return Uc_value();
	}
	Actor* npc = as_actor_or_null(value_to_object(parms[0]));
	if (npc == nullptr) {
		return Uc_value();
	}
	std::vector<Schedule_entry> list;
	list.reserve(static_cast<size_t>(count));
	// Period and type are kept as single bytes and positions as 16-bit numbers, so larger values
	// are cut.
	const auto entry = [](int period, int type, int x, int y, int lift) {
		Schedule_entry e;
		e.time = static_cast<uint8_t>(period);
		e.type = static_cast<uint8_t>(type);
		e.file_byte = Schedule_entry::made_at_run_time;
		e.x = static_cast<int16_t>(x);
		e.y = static_cast<int16_t>(y);
		e.z = static_cast<int16_t>(lift);
		return e;
	};
	if (times.is_array()) {
		int p = 0;
		// p steps through the positions while i counts entries: with two numbers each, entry 1
		// reads elements 2 and 3. The tests keep all three arrays in range.
		for (int i = 0; i < times.count() && i < types.count() && p + per <= positions.count(); i++, p += per) {
			list.push_back(entry(integer(times.element(i)) & 0xff, integer(types.element(i)) & 0xff,
			                     element16(positions, p), element16(positions, p + 1),
			                     three_d ? element16(positions, p + 2) : 0));
		}
	} else {
		list.push_back(entry(times.to_int(), types.first_or_self().to_int(), element16(positions, 0),
		                     element16(positions, 1), three_d ? element16(positions, 2) : 0));
	}
	npc->set_schedule_list(list);
	return Uc_value();
}

// Changes the type and the place of one period only. A position that is no array sets the place to
// 0, 0, 0, and a missing height counts as 0.
Uc_value Usecode_internal::modify_schedule(Uc_value* parms, int) {
	Actor* npc = as_actor_or_null(value_to_object(parms[0]));
	if (npc == nullptr) {
		return Uc_value();
	}
	const int period = integer(parms[1]);
	const Uc_value& pos = parms[3];
	Tile_pos place(0, 0, 0);
	if (pos.is_array()) {
		place = Tile_pos(element16(pos, 0), element16(pos, 1), pos.count() > 2 ? element16(pos, 2) : 0);
	}
	npc->set_schedule_type_at(period, integer(parms[2]));
	npc->set_schedule_place_at(period, place);
	return Uc_value();
}

Uc_value Usecode_internal::run_schedule(Uc_value* parms, int) {
	Actor* npc = as_actor_or_null(value_to_object(parms[0]));
	Game_window* gwin = combat_window();
	if (npc != nullptr && gwin != nullptr && gwin->get_clock() != nullptr) {
		// The day has eight periods of three hours, so hour 14 gives period 4.
		npc->update_schedule(gwin->get_clock()->get_hour() / 3, -1, nullptr);
	}
	return Uc_value();
}

Uc_value Usecode_internal::revert_schedule(Uc_value* parms, int) {
	Actor* npc = as_actor_or_null(value_to_object(parms[0]));
	if (npc == nullptr || combat_window() == nullptr) {
		return Uc_value();
	}
	// The reader replaces the list only once it has read it whole, so a
	// missing or cut file leaves the NPC as it was.
	try {
		combat_window()->revert_npc_schedule(npc);
	} catch (const file_exception& e) {
		std::cerr << "revert_schedule: NPC " << npc->get_npc_num() << " keeps its schedule: " << e.what() << std::endl;
	}
	return Uc_value();
}

Uc_value Usecode_internal::sit_down(Uc_value* parms, int) {
	Actor* npc = as_actor_or_null(value_to_object(parms[0]));
	Game_object* chair = value_to_object(parms[1]);
	// A chair or sitter out of the world (taken out, never placed, inside
	// a container) has no seat to walk to.
	if (npc == nullptr || chair == nullptr || npc->get_chunk() == nullptr || chair->get_chunk() == nullptr) {
		return Uc_value();
	}
	// The schedule is built here because it must know the chair, which the type number passed with
	// it cannot tell.
	std::unique_ptr<Schedule> sit = std::make_unique<Sit_schedule>(npc, chair);
	npc->change_schedule(sit_schedule, &sit);
	return Uc_value();
}

// The common part of the three path_run intrinsics. It plans a walk and starts it, and returns at
// once: 1 means that a route was found, not that the NPC has arrived. With an item the walk ends
// in a call of the function on it; without one it is a plain walk and no function is called.
int Usecode_internal::path_run(const Uc_value& npc_value, const Uc_value& pos, const Uc_value& fun_value,
                               const Uc_value& item_value, const Uc_value& event_value, bool find_free, bool always,
                               bool party_follows) {
	Actor* npc = as_actor_or_null(value_to_object(npc_value));
	if (npc == nullptr) {
		return 0;
	}
	// Remembered for set_path_failure, which arrives as a separate call. The weak pointer does not
	// keep the NPC alive. It is set before the position is checked, so a refused walk changes it
	// too.
	path_npc = npc->weak_from_this();
	const Uc_value& fun_first = fun_value.is_array() ? fun_value.element(0) : fun_value;
	const int fun = integer(fun_first);
	Game_object* item = value_to_object(item_value);
	if (!pos.is_array() || pos.count() < 2) {
		return 0;
	}
	Tile_pos dest(element16(pos, 0), element16(pos, 1), 0);
	// A height counts only if the position has exactly three elements and it is not negative;
	// otherwise the goal stays at 0.
	if (pos.count() == 3 && element16(pos, 2) >= 0) {
		dest.z = element16(pos, 2);
	}
	// The goal moves to a free spot near the tile. An x of -1 means none was found: then a second
	// search runs with 0 as its last argument, and if that fails too the goal stays as given.
	if (find_free) {
		Tile_pos spot = World_chunk::find_free_spot_for(dest, 3, *npc, 3);
		if (spot.x == -1) {
			spot = World_chunk::find_free_spot_for(dest, 3, *npc, 0);
		}
		if (spot.x != -1) {
			dest = spot;
		}
		const Tile_pos at = npc->get_tile_pos();
		if (fun == check_walk_function &&
		    std::max({std::abs(at.z - dest.z), wrap_distance(at.x, dest.x), wrap_distance(at.y, dest.y)}) <= 1) {
			return 1;
		}
	}
	const int delay = Schedule::standard_delay();
	if (item != nullptr) {
		Actor* acting = get_acting_actor();
		// The action gets a second object only when the walker is also the acting actor.
		Game_object* second = acting != nullptr && acting == npc ? npc : nullptr;
		auto* walk = new If_else_path_actor_action(npc, dest, new Usecode_actor_action(fun, item, integer(event_value), second));
		if (party_follows) {
			walk->set_formation_walk(true);
		}
		if (always) {
			walk->set_failure_action(new Usecode_actor_action(fun, item, failure_event));
		}
		// Read before the walk is handed to the NPC, after which this code leaves it alone. The
		// walk is assigned and stepped even without a route.
		const bool planned = !walk->is_failing();
		npc->assign_action(walk);
		npc->begin_stepping(delay);
		return planned ? 1 : 0;
	}
	const bool found = npc->walk_to_tile_by_path(npc->get_tile_pos(), dest, delay, 0, 0, 3);
	if (found && party_follows && npc->get_action() != nullptr) {
		npc->get_action()->set_formation_walk(true);
	}
	return found ? 1 : 0;
}

// The acting actor walks, or else the Avatar, and the party follows only in the second case. When
// the fifth argument is left out, Serpent Isle looks for a free spot and the other games do not.
Uc_value Usecode_internal::path_run_usecode(Uc_value* parms, int num_parms) {
	Actor* acting = get_acting_actor();
	Game_window* gwin = combat_window();
	Actor* npc = acting != nullptr ? acting : (gwin != nullptr ? gwin->get_main_actor() : nullptr);
	const bool find_free = num_parms <= 4 ? game_type == SERPENT_ISLE : parms[4].is_int() && parms[4].to_int() != 0;
	const Uc_value npc_value(static_cast<Game_object*>(npc));
	return Uc_value(path_run(npc_value, parms[0], parms[1], parms[2], parms[3], find_free, false, acting == nullptr));
}

// The arguments stand in another order here: event, item, function. The walk's result is dropped,
// so a script has to rely on the failure call asked for by the sixth argument.
Uc_value Usecode_internal::si_path_run_usecode(Uc_value* parms, int) {
	Actor* npc = as_actor_or_null(value_to_object(parms[0]));
	if (npc != nullptr && npc->get_schedule_type() == combat_wait_schedule) {
		// An NPC waiting in this schedule is woken and freed first, so that neither state holds up
		// the walk.
		if (npc->get_flag(Ireg_game_object::asleep)) {
			npc->clear_flag(Ireg_game_object::asleep);
		}
		if (npc->get_flag(Ireg_game_object::paralyzed)) {
			npc->clear_flag(Ireg_game_object::paralyzed);
		}
	}
	const bool always = parms[5].is_int() && parms[5].to_int() != 0;
	path_run(parms[0], parms[1], parms[4], parms[3], parms[2], true, always, false);
	return Uc_value();
}

// Unlike its Serpent Isle namesake, this takes the tile as given, asks for no failure call and
// returns the result.
Uc_value Usecode_internal::sib_path_run_usecode(Uc_value* parms, int) {
	return Uc_value(path_run(parms[0], parms[1], parms[2], parms[3], parms[4], false, false, false));
}

// Must follow a path_run that had an item. It acts on the NPC of the latest one, and does nothing
// if that NPC is gone or its current action is no longer such a walk.
Uc_value Usecode_internal::set_path_failure(Uc_value* parms, int) {
	Actor* npc = as_actor_or_null(path_npc.lock().get());
	Game_object* item = value_to_object(parms[1]);
	if (npc == nullptr || item == nullptr || npc->get_action() == nullptr) {
		return Uc_value();
	}
	if (If_else_path_actor_action* walk = npc->get_action()->as_if_else_path()) {
		walk->set_failure_action(new Usecode_actor_action(integer(parms[0]), item, integer(parms[2])));
	}
	return Uc_value();
}

namespace {
// Stricter than is_reachable_position, since an object that is no actor gets 0 even beside the
// tile. A position without a height is taken at 0.
int reachable(Game_object* obj, const Uc_value& pos) {
	if (as_actor_or_null(obj) == nullptr || !pos.is_array() || pos.count() < 2) {
		return 0;
	}
	const Tile_pos t(element16(pos, 0), element16(pos, 1), pos.count() > 2 ? element16(pos, 2) : 0);
	return is_reachable_position(obj, t) ? 1 : 0;
}
} // namespace

Uc_value Usecode_internal::is_dest_reachable(Uc_value* parms, int) {
	return Uc_value(reachable(value_to_object(parms[0]), parms[1]));
}

// The beta passes the position first and the object second.
Uc_value Usecode_internal::sib_is_dest_reachable(Uc_value* parms, int) {
	return Uc_value(reachable(value_to_object(parms[1]), parms[0]));
}

Uc_value Usecode_internal::can_avatar_reach_pos(Uc_value* parms, int) {
	Game_window* gwin = combat_window();
	return Uc_value(reachable(gwin != nullptr ? gwin->get_main_actor() : nullptr, parms[0]));
}

// A dead NPC gives 0. One within 9 tiles gives 1 and is not moved; only one farther off is brought
// in.
Uc_value Usecode_internal::approach_avatar(Uc_value* parms, int) {
	Actor* npc = as_actor_or_null(value_to_object(parms[0]));
	Game_window* gwin = combat_window();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (npc == nullptr || avatar == nullptr || npc->get_flag(Ireg_game_object::dead)) {
		return Uc_value(0);
	}
	if (npc->distance_to(*avatar) <= 9) {
		return Uc_value(1);
	}
	return Uc_value(npc->approach_from_offscreen(avatar, true) ? 1 : 0);
}

Uc_value Usecode_internal::in_combat(Uc_value*, int) {
	const Game_window* gwin = combat_window();
	return Uc_value(gwin != nullptr && gwin->in_combat() ? 1 : 0);
}

Uc_value Usecode_internal::get_attack_mode(Uc_value* parms, int) {
	const Actor* npc = as_actor_or_null(value_to_object(parms[0]));
	return Uc_value(npc != nullptr ? npc->get_attack_mode() : 0);
}

Uc_value Usecode_internal::set_attack_mode(Uc_value* parms, int) {
	if (Actor* npc = as_actor_or_null(value_to_object(parms[0]))) {
		npc->set_attack_mode(parms[1].to_int(), false);
	}
	return Uc_value();
}

// A result of 0 can mean the Avatar, whom set_oppressor stores as 0, or a value that is no actor.
Uc_value Usecode_internal::get_oppressor(Uc_value* parms, int) {
	const Actor* npc = as_actor_or_null(value_to_object(parms[0]));
	return Uc_value(npc != nullptr ? npc->get_oppressor() : 0);
}

Uc_value Usecode_internal::set_oppressor(Uc_value* parms, int) {
	Actor* npc = as_actor_or_null(value_to_object(parms[0]));
	Actor* opp = as_actor_or_null(value_to_object(parms[1]));
	// An NPC cannot be made its own oppressor.
	if (npc == nullptr || opp == nullptr || npc == opp) {
		return Uc_value();
	}
	const Game_window* gwin = combat_window();
	npc->set_oppressor(gwin != nullptr && opp == gwin->get_main_actor() ? 0 : opp->get_npc_num());
	return Uc_value();
}

Uc_value Usecode_internal::set_opponent(Uc_value* parms, int) {
	Actor* npc = as_actor_or_null(value_to_object(parms[0]));
	Game_object* target = value_to_object(parms[1]);
	if (npc != nullptr && target != nullptr) {
		npc->set_attack_target(target, false);
	}
	return Uc_value();
}

// Only prepares the blow, where attack_object strikes at once. The target is an object, or an
// array with an object first and a tile after it; the tile is used only when the object is
// missing. The result is 1 once a strike is set.
Uc_value Usecode_internal::set_to_attack(Uc_value* parms, int) {
	Actor* npc = as_actor_or_null(value_to_object(parms[0]));
	const int weapon = integer(parms[2]);
	// The sign is tested first, so no negative shape reaches the lookup.
	if (npc == nullptr || weapon < 0 || ShapeID(weapon, 0).get_info().get_weapon_info() == nullptr) {
		return Uc_value(0);
	}
	const Uc_value& tval = parms[1];
	Game_object* target = nullptr;
	if (!tval.is_array()) {
		target = value_to_object(tval);
	} else if (tval.count() > 0) {
		target = value_to_object(tval.element(0));
	}
	if (target != nullptr) {
		npc->set_strike(target, Tile_pos(-1, -1, 0), weapon);
		return Uc_value(1);
	}
	if (!tval.is_array() || tval.count() < 3) {
		return Uc_value(0);
	}
	// The remainder keeps its sign in C++, so the size is added and the remainder taken again: -1
	// becomes the last tile, and one past the last becomes 0.
	const auto wrap = [](int v) { return (v % c_num_tiles + c_num_tiles) % c_num_tiles; };
	const Tile_pos tile(wrap(integer(tval.element(1))), wrap(integer(tval.element(2))),
	                    tval.count() > 3 ? integer(tval.element(3)) : 0);
	npc->set_strike(nullptr, tile, weapon);
	return Uc_value(1);
}

Uc_value Usecode_internal::attack_object(Uc_value* parms, int) {
	Game_object* attacker = value_to_object(parms[0]);
	Game_object* target = value_to_object(parms[1]);
	if (attacker == nullptr || target == nullptr) {
		return Uc_value(0);
	}
	return Uc_value(Combat_schedule::strike_target(attacker, target, Tile_pos(-1, -1, 0), integer(parms[2]), false) ? 1 : 0);
}

Uc_value Usecode_internal::roll_to_win(Uc_value* parms, int) {
	return Uc_value(Actor::roll_to_hit(integer(parms[0]), integer(parms[1])) ? 1 : 0);
}

// weapon_info fills points and shape by reference, and the points are not used. No weapon, or one
// without a shape, gives 0.
Uc_value Usecode_internal::get_weapon(Uc_value* parms, int) {
	const Actor* npc = as_actor_or_null(value_to_object(parms[0]));
	if (npc == nullptr) {
		return Uc_value(0);
	}
	int points = 0;
	int shape = -1;
	const Weapon_info* winf = npc->weapon_info(points, shape);
	return Uc_value(winf != nullptr && shape >= 0 ? shape : 0);
}

// The object is the last argument. A result of 1 says that it exists, not that it was hurt.
Uc_value Usecode_internal::apply_damage(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[3]);
	if (obj == nullptr) {
		return Uc_value(0);
	}
	obj->deal_damage(nullptr, integer(parms[0]), integer(parms[1]), integer(parms[2]));
	return Uc_value(1);
}

Uc_value Usecode_internal::reduce_health(Uc_value* parms, int) {
	if (Game_object* obj = value_to_object(parms[0])) {
		obj->lose_health(integer(parms[1]), integer(parms[2]), nullptr);
	}
	return Uc_value();
}

// The shape must have monster data and there must be a free spot near the Avatar, or the result is
// the integer 0. If creation itself fails, the result is a null object instead.
Uc_value Usecode_internal::summon(Uc_value* parms, int) {
	const int shape = integer(parms[0]);
	Game_window* gwin = combat_window();
	Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	if (avatar == nullptr || shape < 0 || ShapeID(shape, 0).get_info().get_monster_info() == nullptr) {
		return Uc_value(0);
	}
	const int roof = gwin->get_roof_lift() < 31 ? 1 : 2;
	const Tile_pos spot = World_chunk::find_free_spot(avatar->get_tile_pos(), 5, shape, 0, 1, Random::below(8), roof);
	if (spot.x == -1) {
		return Uc_value(0);
	}
	int alignment = Actor::friendly;
	const Usecode_frame* f = get_current_frame();
	Actor* caller = f != nullptr ? as_actor_or_null(f->item.get()) : nullptr;
	// A summoner outside the party gives the monster its own side; with the Avatar, a party member
	// or no actor as caller it is friendly.
	if (caller != nullptr && !caller->get_flag(Ireg_game_object::in_party) && caller != avatar) {
		alignment = caller->effective_alignment();
	}
	std::shared_ptr<Monster_actor> monster =
	        Monster_actor::create_and_place(shape, spot, Actor::combat_schedule, alignment, true, true);
	return monster ? Uc_value(Game_object_shared(monster)) : Uc_value(static_cast<Game_object*>(nullptr));
}

Uc_value Usecode_internal::call_guards(Uc_value*, int) {
	if (Game_window* gwin = combat_window()) {
		gwin->summon_guards(nullptr, false);
	}
	return Uc_value();
}

Uc_value Usecode_internal::attack_avatar(Uc_value*, int) {
	if (Game_window* gwin = combat_window()) {
		gwin->start_attack_on_avatar(0, 0);
	}
	return Uc_value();
}

Uc_value Usecode_internal::stop_arresting(Uc_value*, int) {
	if (Game_window* gwin = combat_window()) {
		stop_arrests(*gwin);
	}
	return Uc_value();
}

Uc_value Usecode_internal::begin_casting_mode(Uc_value* parms, int num_parms) {
	Actor* npc = as_actor_or_null(value_to_object(parms[0]));
	if (npc == nullptr) {
		return Uc_value();
	}
	// The count is tested, not the value, because an omitted argument would still read as a
	// default value from the padded array.
	npc->set_casting_shape(num_parms > 1 ? parms[1].to_int() : default_casting_shape);
	npc->set_casting_mode(1);
	return Uc_value();
}
