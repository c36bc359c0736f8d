#ifndef LNTF_FRIEND_SKILL_TARGETS_H
#define LNTF_FRIEND_SKILL_TARGETS_H

#include "objs/game_object.h"
#include "objs/tile_pos.h"

#include <vector>

class Actor;
struct Class_skill;

// The object the player or a guest chose for the skill being performed;
// forced, a chosen actor counts as a foe whatever its attitude.
extern Game_object_weak skill_target;
extern bool skill_target_forced;

// The living Avatar, then the living party in roster order.
std::vector<Actor*> party_members_alive();
// Those of them on the user's map and, for a range above 0, within it.
std::vector<Actor*> allies_in_range(const Actor* user, int range);
// Hostile actors within range of the actor, nearest first.
std::vector<Actor*> foes_near(Actor* actor, int range);
// Actors hostile to the user within radius of the tile, in search order.
std::vector<Actor*> foes_near_tile(Actor* user, const Tile_pos& tile, int radius);
// The chosen target when it is a living party member (not the user when
// exclude_user is set).
Actor* chosen_party_target(const Actor* user, bool exclude_user);
// One foe for a single-foe skill without a chosen target.
Actor* pick_foe(Actor* user, const Class_skill& skill);
std::vector<Actor*> gather_candidates(Actor* user, const Class_skill& skill);
std::vector<Actor*> filter_targets(const Class_skill& skill, const std::vector<Actor*>& candidates);

#endif
