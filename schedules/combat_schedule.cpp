// The fight turn by turn: the combat schedule's state machine, going
// dormant and leaving, and the duellists' practice walks.
#include "schedules/combat_schedule.h"

#include "actors/actor.h"
#include "actors/actor_action.h"
#include "app/run_program.h"
#include "files/random.h"
#include "friend/combat_hooks.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/ireg_game_object.h"
#include "objs/spellbook_object.h"
#include "shapes/shapeid.h"
#include "shapes/shapeinf/ammo_info.h"
#include "shapes/shapeinf/monster_info.h"
#include "shapes/shapeinf/shape_info.h"
#include "usecode/ucmachine.h"
#include "usecode/usecode_script.h"
#include "world/game_clock.h"
#include "world/timer_queue.h"

#include <iostream>

int combat_difficulty = 0;
int combat_mode = 0;
bool show_hits = false;
bool show_health_bars = false;

// Wraps to 4294937296, so now - battle_start_time in start_battle() comes out as now + 30000: a
// first fight at tick 5 gives 30005, which exceeds the 30000 the music waits for.
uint32_t Combat_schedule::battle_start_time = static_cast<uint32_t>(-30000);
uint32_t Combat_schedule::battle_end_time = 0;

namespace {
constexpr int combat_schedule_duel_schedule = 27;
constexpr int combat_schedule_flee_mode = 7;
constexpr int dormant_distance = 50;
constexpr int give_up_failures = 6;
constexpr int combat_schedule_practice_dummy = 735;
constexpr int combat_schedule_flag_31 = 31;
// Least number of strike points for acting in a turn; combat_strike.cpp holds the same value,
// which attack() takes off at the swing.
constexpr int combat_schedule_blow_cost = 30;
constexpr int combat_schedule_far_for_guest = 40;

Game_window* combat_schedule_window() {
	return Game_window::get_instance();
}

int combat_schedule_std_delay() {
	return Schedule::standard_delay();
}

bool combat_schedule_no_flee(const Actor* actor) {
	const Monster_info* minf = actor->get_info().get_monster_info();
	return minf != nullptr && minf->flag_6_1;
}

bool combat_schedule_has_attack_frames(const Game_object* obj) {
	return (obj->get_info().get_tfa(0) & 2) != 0;
}

// The target is too far to keep: beyond 40 tiles for a guest's actor;
// for any other, off the view while the fighter is not.
bool too_far(const Actor* actor, const Game_object* target) {
	Game_window* gwin = combat_schedule_window();
	if (gwin == nullptr) {
		return false;
	}
	if (gwin->is_guest_actor(actor)) {
		return actor->distance_to(*target) > combat_schedule_far_for_guest;
	}
	return is_off_view(*gwin, target) && !is_off_view(*gwin, actor);
}

// The swing of a blow: three frames for a shape with attack frames (not a
// slime), else one, each shown for ms.
void combat_swing(Actor* actor, int ms) {
	// Keeps bits 4 and 5 of the frame and drops the pose: frame 0x25 gives 0x20, so the swing
	// shows 0x23, 0x22 and 0x21.
	const int facing = actor->get_framenum() & 0x30;
	int8_t frames[3];
	int count = 0;
	if (combat_schedule_has_attack_frames(actor) && !actor->is_slime()) {
		frames[0] = static_cast<int8_t>(facing + 3);
		frames[1] = static_cast<int8_t>(facing + 2);
		frames[2] = static_cast<int8_t>(facing + 1);
		count = 3;
	} else {
		frames[0] = static_cast<int8_t>(facing + 3);
		count = 1;
	}
	actor->assign_action(new Frames_actor_action(frames, count, ms));
}

int wrap_offset(int v, int d) {
	return wrap_tile(v + d);
}
} // namespace

void Combat_schedule::reset_battle_times() {
	battle_start_time = static_cast<uint32_t>(-30000);
	battle_end_time = 0;
}

Combat_schedule::Combat_schedule(Actor* n, int prev_schedule) : Combat_schedule(n, prev_schedule, false) {}

Combat_schedule::Combat_schedule(Actor* n, int prev_schedule, bool is_duel)
    : Schedule(n), return_schedule(prev_schedule), duel(is_duel) {
	if (npc == nullptr) {
		return;
	}
	last_alignment = npc->effective_alignment();
	// The duel flag is set by now, so set_weapon() chooses no arms for a duellist, whatever
	// schedule type the actor still has.
	set_weapon(false);
	can_speak = npc->can_talk();
}

Duel_schedule::Duel_schedule(Actor* n) : Combat_schedule(n, combat_schedule_duel_schedule, true) {
	if (npc != nullptr) {
		start_tile = npc->get_tile_pos();
	}
	// Makes start_battle() return at once, so a duel neither plays its music nor touches the
	// battle times.
	battle_started = true;
}

// Runs one turn: conditions that keep the actor from fighting come first, then the target is
// checked, then the switch acts on state. attack() only starts a swing and sets strike_close or
// strike_far; the blow itself falls in that case on the following turn. Cases that break rather
// than return go on to the giving-up test at the end.
void Combat_schedule::now_what() {
	if (npc == nullptr) {
		return;
	}
	Actor* actor = npc;
	const Game_object_shared held = actor->shared_from_this();
	Game_window* gwin = combat_schedule_window();
	const int sd = combat_schedule_std_delay();
	if (state == start) {
		const Actor* camera = gwin != nullptr ? gwin->get_camera_actor() : nullptr;
		// state stays at start, so the distance is tested again when the actor next gets a turn.
		if (camera != nullptr && actor->distance_to(*camera) > dormant_distance) {
			actor->set_dormant(true);
			return;
		}
		state = decide;
		actor->begin_stepping(200, 200);
		return;
	}
	if (actor->get_flag(Ireg_game_object::asleep)) {
		actor->begin_stepping(200, 1000);
		return;
	}
	if (combat_hooks::skill_effect_active(actor)) {
		actor->begin_stepping(200, 500);
		return;
	}
	if (actor->get_attack_mode() == combat_schedule_flee_mode) {
		if (combat_schedule_no_flee(actor)) {
			actor->set_attack_mode(0, false);
			return;
		}
		// A party member outside combat mode runs three times (flee_count 0, 1 and 2) and then
		// goes back to following; others keep running while the flee mode lasts.
		if (flee_count <= 2 || (gwin != nullptr && gwin->in_combat()) || actor->get_party_index() < 0) {
			run_away();
		} else {
			actor->change_schedule(Actor::follow_avatar_schedule);
		}
		return;
	}
	Game_object* target = actor->get_target();
	bool drop = target == nullptr;
	if (!drop) {
		const Actor* target_actor = target->to_actor();
		if (target_actor != nullptr && target_actor->get_flag(Ireg_game_object::dead)) {
			drop = true;
		} else if (!actor->sees_invisible() && target->get_flag(Ireg_game_object::invisible) &&
		           (Random::below(32768) & 3) == 0) {
			drop = true;
		} else if (too_far(actor, target)) {
			drop = true;
		}
	}
	if (drop) {
		actor->set_attack_target(nullptr, false);
		state = decide;
	}
	// 1 means the hook has used up the turn, 2 that the turn goes on but from decide, dropping any
	// blow in preparation; other values leave the state alone.
	switch (combat_hooks::companion_combat_ai(actor, get_spellbook() != nullptr)) {
	case 1:
		state = decide;
		return;
	case 2:
		state = decide;
		break;
	default:
		break;
	}
	target = actor->get_target();
	switch (state) {
	case decide: {
		if (combat_hooks::class_combat_turn(actor)) {
			break;
		}
		if (target == nullptr) {
			pursue(false);
			break;
		}
		// With dexterity 12 and no points, three turns only save up (12, 24, 36) and the fourth
		// acts.
		if (strike_points < combat_schedule_blow_cost) {
			strike_points += actor->property_value(Actor::dexterity);
			actor->begin_stepping_std();
			break;
		}
		const int intel = actor->effective_property(Actor::intelligence);
		const bool flag31 = actor->get_flag(combat_schedule_flag_31);
		// With intelligence 15 the chance to vanish is 15 in 300 and, failing that, to summon 15
		// in 600. Only these two branches pay here, because attack() pays for itself, and only
		// once it really swings.
		if (!actor->get_flag(Ireg_game_object::invisible) && !flag31 &&
		    actor->get_info().has_actor_flag(Shape_info::can_be_invisible) && Random::below(300) < intel) {
			vanish();
			strike_points -= combat_schedule_blow_cost;
		} else if (flag31) {
			attack();
		} else if (actor->get_info().has_actor_flag(Shape_info::summons) && Random::below(600) < intel &&
		           run_spell_usecode()) {
			strike_points -= combat_schedule_blow_cost;
		} else {
			attack();
		}
		break;
	}
	case strike_close: {
		// Set before the blow, because strike_target() may replace it with rearm; the other way
		// round would lose that.
		state = decide;
		actor->begin_stepping_std();
		combat_swing(actor, sd);
		actor->begin_stepping(sd, sd);
		const bool struck = strike_target(actor, target, Tile_pos(-1, -1, 0), weapon_shape, true);
		// The blow may have ended this fight (a death changes schedules).
		if (actor->get_schedule() != this) {
			return;
		}
		if (struck) {
			Game_object* t = actor->get_target();
			if (t != nullptr && t->to_actor() == nullptr) {
				actor->set_attack_target(nullptr, false);
			}
			return;
		}
		break;
	}
	case strike_far: {
		failures = 0;
		state = decide;
		// Length of the swing in standard delays: 1 for a weapon, 3 for a spell plus the count of
		// a script found for the actor, so a count of 4 gives 7.
		int m = 1;
		if (Game_object* book_obj = get_spellbook()) {
			Spellbook_object* book = book_obj->to_spellbook();
			const int spell = book != nullptr ? book->get_bookmark() : -1;
			if (spell < 0 || book == nullptr || !book->cast_spell(actor, spell, false, true)) {
				set_weapon(false);
			}
			m = 3;
			if (const Usecode_script* script = Usecode_script::find_for_object(actor)) {
				m += script->get_count();
			}
		} else {
			strike_target(actor, target, Tile_pos(-1, -1, 0), weapon_shape, true);
		}
		combat_swing(actor, m * sd);
		actor->begin_stepping(sd, m * sd);
		Game_object* t = actor->get_target();
		if (t != nullptr && t->to_actor() == nullptr) {
			actor->set_attack_target(nullptr, false);
		}
		return;
	}
	case rearm:
		state = decide;
		strike_points += actor->property_value(Actor::dexterity);
		actor->begin_stepping_std();
		break;
	default:
		break;
	}
	// pursue() adds 1 for a turn without any foe but 2 when no path is found, so six failures can
	// come after three turns. The camera's actor does not give up here.
	if (failures < give_up_failures || (gwin != nullptr && gwin->get_camera_actor() == actor)) {
		return;
	}
	if (combat_trace_flag) {
		std::cout << actor->get_name() << " is giving up" << std::endl;
	}
	if (actor->get_party_index() >= 0) {
		if (const Actor* av = gwin != nullptr ? gwin->get_main_actor() : nullptr) {
			actor->walk_straight_to_tile(av->get_tile_pos(), sd, 0, 3);
		}
		actor->change_schedule(Actor::follow_avatar_schedule);
		return;
	}
	if (gwin != nullptr) {
		const Game_window::Rect r = gwin->object_screen_rect(actor);
		const bool on_window = r.w > 0 && r.h > 0 && r.x < gwin->get_game_width() && r.y < gwin->get_game_height() &&
		                       r.x + r.w > 0 && r.y + r.h > 0;
		if (!on_window) {
			if (Timer_queue* queue = gwin->get_tqueue()) {
				queue->remove(actor);
			}
			actor->set_dormant(true);
			return;
		}
	}
	if (actor->get_alignment() == Actor::friendly && return_schedule != Actor::combat_schedule) {
		const int hour = gwin != nullptr && gwin->get_clock() != nullptr ? gwin->get_clock()->get_hour() : 0;
		// Copied first, since update_schedule() may replace this schedule. The hour picks a slot
		// of three hours: 14 / 3 gives slot 4.
		const int ret = return_schedule;
		actor->update_schedule(hour / 3);
		if (actor->get_schedule_type() == Actor::combat_schedule) {
			actor->change_schedule(ret);
		}
		return;
	}
	const int e = Random::below(3) + 2;
	const Tile_pos at = actor->get_tile_pos();
	const int dx = Random::below(2 * e) - e;
	const int dy = Random::below(2 * e) - e;
	actor->walk_straight_to_tile(Tile_pos(wrap_offset(at.x, dx), wrap_offset(at.y, dy), at.z), 2 * sd,
	                             Random::below(1000), 3);
}

// Only a friendly monster goes back to its earlier schedule on going dormant; other actors stay
// with the fight.
void Combat_schedule::im_dormant() {
	if (npc != nullptr && npc->effective_alignment() == Actor::friendly &&
	    npc->get_schedule_type() != return_schedule && npc->is_monster()) {
		npc->change_schedule(return_schedule);
	}
}

// Acts only for the main actor. The opponents are gathered afresh, and one that still exists, is
// reachable and is within 17 tiles is enough to start music kind 4.
void Combat_schedule::ending(int) {
	Game_window* gwin = combat_schedule_window();
	if (gwin == nullptr || npc == nullptr || gwin->get_main_actor() != npc) {
		return;
	}
	if (gwin->get_usecode() != nullptr && gwin->get_usecode()->is_running()) {
		return;
	}
	gather_opponents();
	for (const auto& ref : opponents) {
		const Game_object_shared obj = ref.lock();
		if (obj && npc->distance_to(*obj) <= 17 && npc->can_reach_object(obj.get())) {
			play_combat_music(4, true);
			break;
		}
	}
}

// Counts the strike turns and breaks off each eighth one for a walk, leaving the strike state as
// it is; the next turn finds no target and so returns to decide.
void Duel_schedule::now_what() {
	if (npc == nullptr) {
		return;
	}
	if (state == strike_close || state == strike_far) {
		drill_count++;
		Game_object* practice = get_practice_target();
		// The dummy goes back to frame 0 on reaching frame 3, 6 and so on. The zeroed count also
		// passes the test below, so the walk follows at once.
		if (practice != nullptr && practice->get_shapenum() == combat_schedule_practice_dummy && practice->get_framenum() > 0 &&
		    practice->get_framenum() % 3 == 0) {
			drill_count = 0;
			practice->change_frame(0);
		}
		if (drill_count % 8 == 0) {
			npc->set_attack_target(nullptr, false);
			// From -12 to 11 tiles around start_tile rather than the present place, so that
			// repeated walks do not drift away.
			const int dx = Random::below(24) - 12;
			const int dy = Random::below(24) - 12;
			const Tile_pos aim(wrap_tile(start_tile.x + dx), wrap_tile(start_tile.y + dy), start_tile.z);
			const Tile_pos spot = World_chunk::find_free_spot_for(aim, 3, *npc);
			if (spot.x != -1 && npc->walk_to_tile_by_path(npc->get_tile_pos(), spot, combat_schedule_std_delay(),
			                                              Random::below(2000), 0, 3)) {
				return;
			}
			npc->begin_stepping(250, Random::below(3000));
			return;
		}
	}
	Combat_schedule::now_what();
}

bool is_ammo_of_family(int shapenum, int family) {
	if (shapenum == family) {
		return true;
	}
	const Ammo_info* ammo = ShapeID(shapenum, 0).get_info().get_ammo_info();
	return ammo != nullptr && ammo->family_shape == family;
}
