#ifndef LNTF_FRIEND_AMMO_RECOVERY_H
#define LNTF_FRIEND_AMMO_RECOVERY_H

#include "objs/game_object.h"

#include <string>
#include <vector>

// Spent missiles of the party that stay on the ground, gathered by a member
// that wields a weapon for them once the fight is over and it stands by
// them (on the host or alone; a guest sees the results only). The chance
// and the queueing are friend_play.h's ammo_recovery_chance and
// queue_ammo_recovery.

// The missiles dropped after the party's shots, oldest first, at most 200.
std::vector<Game_object_weak>& dropped_ammo_list();
// Lies loose in the world, nobody's, free to take.
bool is_loose_ammo(const Game_object* obj);
// At most every 500 ms of SDL ticks.
void gather_dropped_ammo();
// The name the gathering notice gives the shape's missiles: the plural,
// without a leading number, first letter lower case ("ammunition" for a
// name of digits or none).
std::string ammo_notice_name(int shape);
// Tests start afresh.
void reset_ammo_recovery();

#endif
