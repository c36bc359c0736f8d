#ifndef LNTF_FRIEND_POSITIONAL_HITS_H
#define LNTF_FRIEND_POSITIONAL_HITS_H

#include <string>

class Actor;
class Game_object;

// Where a blow comes from, seen from the defender's facing: flanks and back
// stabs (under the positional damage option) and the readied shield that
// blocks blows from the front and the sides (under shield blocking).

// How far round from the defender's facing the attacker stands: 0 in
// front, 4 straight behind.
int positional_offset(const Game_object* attacker, const Game_object* defender);
// 0 none, 1 flank, 2 back stab.
int positional_kind(const Actor* attacker, const Game_object* defender);
// The hit-roll bonus of a kind: 12 a back stab, 6 a flank.
int positional_hit_bonus(int kind);
// A back stab on a defender that is not fighting, or sleeps, or cannot move.
bool back_stab_sure_hit(int kind, const Game_object* defender);
// The kind of the landed blow being dealt; 0 between blows.
void set_current_hit_kind(int kind);
int current_hit_kind();
// The flank or back-stab text over the defender, at most every 2000 ms of
// the fight clock per defender.
void show_positional_text(Game_object* defender, int kind);
// Tests start afresh.
void reset_positional_text_timers();

// The actor's shield in the shield hand, or none.
Game_object* readied_shield(const Actor* actor);
int shield_block_bonus(int shape);
// The shield's chance in percent (5 .. 50) to block the attacker's blow.
int shield_block_chance(const Actor* defender, const Actor* attacker, int shape);

#endif
