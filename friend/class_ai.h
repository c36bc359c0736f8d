#ifndef LNTF_FRIEND_CLASS_AI_H
#define LNTF_FRIEND_CLASS_AI_H

#include <cstdint>
#include <map>

class Actor;
class Game_object;

// How the companions' classes act in combat by themselves, and what their
// running effects change in the combat code. Host or single play only.

// NPC number to the earliest class-clock time of its next positioning move.
extern std::map<int32_t, uint32_t> ai_next_move;
// The class-clock time of the next skill round.
extern uint32_t ai_skill_round_due;

// The combat schedule's approach or attack step: true when the class AI
// moved the actor instead.
bool class_combat_turn(Actor* actor);
// Guards stay by their wards, ranged fighters keep their distance, healers
// walk to the wounded or fall back to the party.
bool class_ai_move(Actor* actor);
// Twice a second each unsteered companion uses its first skill whose
// situation calls for it.
void class_ai_tick();

// A slow is running on the object.
bool skill_effect_active(const Game_object* object);
// The extra reach of the skill strike now running, 0 for none.
int current_skill_strike_range();
bool is_counter_strike(const Game_object* object);
// After a missed attack: a defender in a counter stance strikes back.
void counter_strike(Game_object* attacker, Game_object* defender);
// The guard that takes the hit in the defender's place, or none.
Actor* guard_intercept(Game_object* defender, Game_object* attacker);
// What the running bonuses add to property 0, 1 or 4.
int skill_property_bonus(const Actor* actor, int property);
// Armour bonuses, piercing and vulnerability on one hit.
void adjust_hit_by_bonuses(Game_object* defender, Game_object* attacker, int& damage, int& armour);
// Before a save (true): summons leave and timed flags come off; after the
// NPCs were written (false): the running flags go back on.
void class_state_for_save(bool before);

#endif
