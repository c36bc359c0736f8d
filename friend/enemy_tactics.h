#ifndef LNTF_FRIEND_ENEMY_TACTICS_H
#define LNTF_FRIEND_ENEMY_TACTICS_H

#include "objs/game_object.h"
#include "objs/tile_pos.h"

#include <cstdint>
#include <vector>

class Actor;

// Hostile actors fight the party with a few tactics (under the enemy
// tactics option, on the host or alone): they spread over the party, archers
// and casters step back, casters go for the weakest, fighters that cannot
// reach wait, and a group that loses its leader or half its number partly
// runs for a while. Times are fight-clock milliseconds.
bool uses_enemy_tactics(const Actor* actor);
// The enemy's part of a combat turn: 0 goes on, 1 ends the turn, 2 a new
// target.
int enemy_tactics_turn(Actor* actor, bool casts_spells);
// The pursuit found no path: the actor waits instead of wandering.
bool holds_back_without_path(const Actor* actor);
// A fleeing actor runs straight away from the nearest party member: true
// when the point was replaced.
bool tactical_flee_point(const Actor* actor, Tile_pos& point);

struct Flee_record {
	Game_object_weak fleeing_actor;
	int old_attack_mode = 0;
	uint32_t until = 0;
};
std::vector<Flee_record>& flee_list();
void make_enemies_flee(const std::vector<Actor*>& actors, int percent);
// Once a frame: expired flights end, then the morale of the fight.
void flee_list_upkeep();
void morale_pass();

struct Enemy_morale {
	int largest_enemy_count = 0;
	bool morale_broken = false;
	bool leader_fallen = false;
	bool leader_chosen = false;
	Game_object_weak enemy_leader;
	uint32_t next_pass = 0;
};
Enemy_morale& enemy_morale();
// Tests start afresh.
void reset_enemy_tactics();

#endif
