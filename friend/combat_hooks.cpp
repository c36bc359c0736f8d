#include "friend/combat_hooks.h"

#include "friend/class_ai.h"

namespace combat_hooks {

namespace {
int current_kind = normal_hit;
} // namespace

bool combat_tactics_hold(const Actor*) {
	return false;
}

bool flee_away_from_party(Actor*, Tile_pos&) {
	return false;
}

int positional_hit_kind(const Actor*, const Game_object*) {
	return normal_hit;
}

int enemy_tactics_bonus(int kind) {
	switch (kind) {
	case back_stab:
		return 12;
	case flank_hit:
		return 6;
	default:
		return 0;
	}
}

bool back_stab_always_hits(int, const Game_object*) {
	return false;
}

void set_positional_hit_kind(int kind) {
	current_kind = kind;
}

void show_positional_hit_text(Game_object*, int) {}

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
	return ::skill_effect_active(actor);
}

bool class_combat_turn(Actor* actor) {
	return ::class_combat_turn(actor);
}

int companion_combat_ai(Actor*, bool) {
	return 0;
}

int guest_schedule_type(const Actor*) {
	return -1;
}

} // namespace combat_hooks
