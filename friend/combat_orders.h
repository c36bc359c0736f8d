#ifndef LNTF_FRIEND_COMBAT_ORDERS_H
#define LNTF_FRIEND_COMBAT_ORDERS_H

#include "objs/tile_pos.h"

#include <cstdint>
#include <string>

class Actor;
class Game_object;

// The fight's rules that can be switched off, one setting each under
// config/friend/combat/ ("yes" or "no"). Read once at start-up; the combat
// options dialog writes them back. combat_walk_pace (friend_play.h) is the
// sixth.
struct Combat_options {
	bool orders = true;
	bool enemy_tactics = true;
	bool positional_damage = false;
	bool friendly_fire = false;
	bool shield_blocking = true;
};
Combat_options& combat_options();
void read_combat_options();

// The common order of the companions in a fight.
enum Combat_order { no_order = 0, attack_order = 1, guard_order = 2, stay_order = 3 };
int combat_order();
// The milliseconds every tactics timer counts: frames of play only, never
// a pause and never a frame that came more than 250 ms after the last.
uint32_t fight_clock();
// Tests restart the order state and the clocks.
void reset_combat_orders();

// The enemy of an attack order, the member of a guard order; else none.
Actor* order_target();
void set_companion_order(int order, Actor* target);
void clear_companion_order();
// A party member the order steers: no player's, not the Avatar nor the
// steered companion, alive and friendly.
bool is_ordered_companion(const Actor* actor);
// Every ordered companion that follows goes to fight.
void send_followers_to_fight();
std::string combat_order_status_text();
// The order menu the order input opens; acts on the choice.
void run_combat_order_menu();
// The menu's entry chosen, with the object a pick gave (for entries 1, 2).
void apply_combat_order_choice(int choice, Game_object* picked);

// Shared with the enemy tactics.
bool walk_near_tile(Actor* actor, const Tile_pos& tile, int distance);
Actor* nearest_hostile_near(Actor* actor, const Tile_pos& tile, int radius);
// 0 when the actor already fights the target, else 2 with it set.
int retarget(Actor* actor, Actor* target);
// The order's part of a combat turn: -1 when no order steers the actor
// (the enemy tactics decide), else the turn's answer.
int combat_order_turn(Actor* actor);
// The order input was pressed: the next frame opens the menu when it may.
void note_combat_order_key();

#endif
