#ifndef LNTF_FRIEND_COMBAT_HOOKS_H
#define LNTF_FRIEND_COMBAT_HOOKS_H

#include "objs/tile_pos.h"

class Actor;
class Game_object;

// What Friend Mode and the companions' classes and skills add to a fight.
// Without a session and without companion classes every hook gives the
// neutral answer: no actor is held, flights and blows stay as the fight
// chose them, no hit is a back stab or a flank, and no skill takes a turn.
namespace combat_hooks {

// Positional kinds of a blow.
enum Hit_kind { normal_hit = 0, flank_hit = 1, back_stab = 2 };

// The party's tactics keep this actor in place instead of walking at a foe
// it cannot reach.
bool combat_tactics_hold(const Actor* actor);
// A fleeing companion runs from the party's foes instead: true when the
// goal was replaced.
bool flee_away_from_party(Actor* actor, Tile_pos& goal);
// Where the attacker stands to its target.
int positional_hit_kind(const Actor* attacker, const Game_object* target);
// The attack bonus of a kind: 12 for a back stab, 6 for a flank.
int enemy_tactics_bonus(int kind);
bool back_stab_always_hits(int kind, const Game_object* target);
// The kind of the blow being struck, for the damage that follows.
void set_positional_hit_kind(int kind);
void show_positional_hit_text(Game_object* hit, int kind);
// The reach a skill gives the attacker, 0 for none.
int skill_attack_reach(const Actor* attacker);
bool skill_sure_hit(const Actor* attacker);
void riposte_after_miss(Game_object* attacker, Game_object* target);
// A skill's effect is running on the actor: it waits.
bool skill_effect_active(const Actor* actor);
// The class turn took this fighter's decision: true when handled.
bool class_combat_turn(Actor* actor);
// The companions' fighting mind: 0 goes on, 1 ends the turn, 2 goes on
// after a fresh decision.
int companion_combat_ai(Actor* actor, bool has_spellbook);
// The schedule type a guest's host reported for the actor; -1 for none.
int guest_schedule_type(const Actor* actor);

} // namespace combat_hooks

#endif
