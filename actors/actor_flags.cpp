// An actor's conditions as events: what may refuse a flag, the timer each
// one starts, and what setting and clearing them does to the actor, its
// foes and the Avatar's body; the alignment usecode gives and the hard
// charm rule.
#include "actors/actor.h"

#include "actors/actor_action.h"
#include "actors/npc_timers.h"
#include "actors/special_sleepers.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "objs/chunks.h"
#include "schedules/clear_targets.h"
#include "schedules/schedule.h"
#include "shapes/miscinf.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/monster_info.h"
#include "shapes/shapeinf/shape_info.h"
#include "usecode/usecode_script.h"
#include "world/game_clock.h"

namespace {
// The gear bits (frame flags of what is readied) that resist a power.
constexpr uint16_t gear_poison_proof = 0x01;
constexpr uint16_t gear_charm_proof = 0x02;
constexpr uint16_t gear_sleep_proof = 0x04;
constexpr uint16_t gear_paralysis_proof = 0x08;
constexpr uint16_t gear_curse_proof = 0x10;
constexpr uint16_t gear_power_proof = 0x20;

constexpr int lying_frame = 13;
constexpr int wake_search_distance = 6;
constexpr int woken_schedule = 10;

// Whether the creature or its gear refuses the flag.
bool resists(const Actor& actor, int flag) {
	// Poison is the odd one out: the creature's power_safe and the gear bit 0x20 refuse sleep,
	// charm, curse and paralysis, but not poison. With gear 0x20 alone, asleep is refused and
	// poisoned goes through. A flag not listed here is never refused.
	const Monster_info* minf = actor.get_info().get_monster_info_or_default();
	const uint16_t gear = actor.get_gear_powers();
	const bool power_safe = minf->power_safe();
	switch (flag) {
	case Actor::asleep:
		return minf->sleep_safe() || power_safe || (gear & (gear_sleep_proof | gear_power_proof)) != 0;
	case Actor::charmed:
		return minf->charm_safe() || power_safe || (gear & (gear_charm_proof | gear_power_proof)) != 0;
	case Actor::cursed:
		return minf->curse_safe() || power_safe || (gear & (gear_curse_proof | gear_power_proof)) != 0;
	case Actor::paralyzed:
		return minf->paralysis_safe() || power_safe || (gear & (gear_paralysis_proof | gear_power_proof)) != 0;
	case Actor::poisoned:
		return minf->poison_safe() || (gear & gear_poison_proof) != 0;
	default:
		return false;
	}
}

void refresh_palette() {
	Game_window* gwin = Game_window::get_instance();
	if (Game_clock* clock = gwin != nullptr ? gwin->get_clock() : nullptr) {
		clock->refresh_palette();
	}
}

// The shape the Avatar's naked body takes.
int naked_body(const Actor& avatar) {
	// An imported skin counts only when the multiracial shapes are available. Otherwise the
	// default entry for the Avatar's sex is used, and without one the current shape, so the caller
	// gets a shape number in each case.
	const Skin_data* skin = avatar.get_skin_info();
	const Shape_library* library = Shape_library::get_instance();
	const bool sishapes = library != nullptr && library->is_multiracial_available();
	if (skin != nullptr && (sishapes || !IsSkinImported(skin->naked_shape))) {
		return skin->naked_shape;
	}
	const Default_avatar_shape* fallback = Misc_shape_tables::get_default_shape_entry(avatar.get_type_flag(Actor::tf_sex));
	return fallback != nullptr ? fallback->shape : avatar.get_shapenum();
}
} // namespace

// A refused flag returns before anything else, so it starts no timer and leaves action, target and
// shape as they were. Each accepted flag is stored by the base class inside its own branch,
// because the order of storing and side effects differs between them.
void Actor::set_flag(int flag) {
	if (resists(*this, flag)) {
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	switch (flag) {
	case invisible:
		Container_game_object::set_flag(flag);
		get_timers().start_invisibility();
		clear_targets_on_invisible(this);
		refresh_palette();
		break;
	case asleep:
		// A sleep-scheduled actor that special_sleeper_in_black_gate accepts gets the flag alone:
		// no timer, no cancelled action and no change of pose.
		if (schedule_type != sleep_schedule || !special_sleeper_in_black_gate(this)) {
			Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
			// The Avatar stops aiming at an actor that falls asleep; other attackers keep their
			// target here.
			if (npc_number != 0 && avatar != nullptr && avatar != this && avatar->get_target() == this) {
				avatar->set_target(nullptr);
			}
			get_timers().start_sleep();
			assign_action(nullptr);
			// This must come before the flag is stored: lie_down(false) returns at once for an
			// actor already asleep, so the other order would leave the sleeper standing. Setting
			// the flag again on a sleeper restarts the timer but queues no second script.
			lie_down(false);
		}
		Container_game_object::set_flag(flag);
		break;
	case charmed:
		get_timers().start_flag_timer(flag);
		clear_targets_on(this);
		set_target(nullptr);
		Container_game_object::set_flag(flag);
		break;
	case cursed:
	case boosted:
		get_timers().start_flag_timer(flag);
		Container_game_object::set_flag(flag);
		break;
	case paralyzed:
		drop_if_flying();
		get_timers().start_flag_timer(flag);
		Container_game_object::set_flag(flag);
		break;
	case poisoned:
		get_timers().start_poison();
		Container_game_object::set_flag(flag);
		break;
	case protection:
		get_timers().start_protection();
		Container_game_object::set_flag(flag);
		break;
	case bg_dont_move:
	case si_dont_move:
		stop_action();
		assign_action(nullptr);
		Container_game_object::set_flag(flag);
		break;
	case naked:
		Container_game_object::set_flag(flag);
		// Other actors keep the flag but not a new body; only number 0 changes shape.
		if (npc_number == 0) {
			polymorph_to(naked_body(*this));
		}
		break;
	default:
		Container_game_object::set_flag(flag);
		break;
	}
	const Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
	if (gumps != nullptr && gumps->gumps_open()) {
		gwin->set_all_dirty();
	}
	refresh_avatar_shape();
}

// The flag is dropped before any branch runs. Clearing polymorph also clears naked and the
// reverse, and the nested call ends there because it finds the first flag already gone.
void Actor::clear_flag(int flag) {
	Container_game_object::clear_flag(flag);
	switch (flag) {
	case invisible:
		refresh_palette();
		break;
	case asleep:
		if (schedule_type == sleep_schedule) {
			change_schedule(woken_schedule);
		} else if ((get_framenum() & 0xf) == lying_frame) {
			Tile_pos at = get_tile_pos();
			// Rounds the height down to a multiple of 5, so that 7 becomes 5 and 12 becomes 10,
			// and the search starts from there rather than from the top of a bed.
			at.z -= at.z % 5;
			const Tile_pos spot = World_chunk::find_free_spot(at, wake_search_distance, get_shapenum(), 0, 0, -1);
			// A negative x means no free spot was found; the actor then stands up where it lies.
			if (spot.x >= 0) {
				move_to_tile(spot);
			}
			change_frame(0);
		}
		// Stops scripts still pending for the actor, among them one that lie_down queued, which
		// could otherwise lay it down again after waking.
		Usecode_script::halt_all_for_object(this);
		break;
	case charmed:
		saved_alignment = alignment;
		clear_targets_on(this);
		set_target(nullptr);
		break;
	case bg_dont_move:
	case si_dont_move: {
		const Game_window* gwin = Game_window::get_instance();
		const int delay = gwin != nullptr ? gwin->get_std_delay() : 100;
		begin_stepping(delay, delay);
		break;
	}
	case polymorph:
		if (get_flag(naked)) {
			clear_flag(naked);
		}
		break;
	case naked:
		if (get_flag(polymorph)) {
			clear_flag(polymorph);
		}
		break;
	default:
		break;
	}
	refresh_avatar_shape();
}

// While charmed, the new value goes to saved_alignment only and alignment stays as it is; without
// charm both take it.
void Actor::assign_alignment(int value) {
	saved_alignment = static_cast<int16_t>(value);
	if (get_flag(charmed)) {
		apply_hard_charm();
	} else {
		alignment = static_cast<int16_t>(value);
	}
}

void Actor::apply_hard_charm() {
	const Game_window* gwin = Game_window::get_instance();
	// The rule touches only party members and number 0, and only while the hard charm setting is
	// on.
	if (gwin == nullptr || !gwin->charm_is_hard() || (!get_flag(in_party) && npc_number != 0)) {
		return;
	}
	// A charmed actor that is not friendly is sent into combat. Attack mode 7 is not kept for it:
	// the mode returns to 0 and counts as not set.
	if (effective_alignment() != friendly) {
		change_schedule(combat_schedule);
		if (attack_mode == 7) {
			attack_mode = 0;
			attack_mode_set = false;
		}
	}
}
