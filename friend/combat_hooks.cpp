/*
 * Gives the fight code a single set of entry points and passes the calls on to the tactics,
 * positional hits, orders and class code. Nearly all of it is plain forwarding and keeps no state
 * of its own. The companion's decision is where two sources are combined.
 */
#include "friend/combat_hooks.h"

#include "friend/class_ai.h"
#include "friend/combat_orders.h"
#include "friend/enemy_tactics.h"
#include "friend/positional_hits.h"

namespace combat_hooks {

bool combat_tactics_hold(const Actor* actor) {
	return holds_back_without_path(actor);
}

bool flee_away_from_party(Actor* actor, Tile_pos& goal) {
	return tactical_flee_point(actor, goal);
}

int positional_hit_kind(const Actor* attacker, const Game_object* target) {
	return positional_kind(attacker, target);
}

int enemy_tactics_bonus(int kind) {
	return positional_hit_bonus(kind);
}

bool back_stab_always_hits(int kind, const Game_object* target) {
	return back_stab_sure_hit(kind, target);
}

void set_positional_hit_kind(int kind) {
	set_current_hit_kind(kind);
}

void show_positional_hit_text(Game_object* hit, int kind) {
	show_positional_text(hit, kind);
}

int skill_attack_reach(const Actor*) {
	return current_skill_strike_range();
}

bool skill_sure_hit(const Actor* attacker) {
	return is_counter_strike(attacker);
}

void riposte_after_miss(Game_object* attacker, Game_object* target) {
	counter_strike(attacker, target);
}

bool skill_effect_active(const Actor* actor) {
	// The leading :: picks the global function; the bare name would also match this hook.
	return ::skill_effect_active(actor);
}

bool class_combat_turn(Actor* actor) {
	return ::class_combat_turn(actor);
}

int companion_combat_ai(Actor* actor, bool has_spellbook) {
	// An order's answer of 0, 1 or 2 is final, even 0. Only -1, no order for this actor, lets the
	// enemy tactics decide.
	const int ordered = combat_order_turn(actor);
	return ordered >= 0 ? ordered : enemy_tactics_turn(actor, has_spellbook);
}

int guest_schedule_type(const Actor*) {
	return -1;
}

} // namespace combat_hooks
