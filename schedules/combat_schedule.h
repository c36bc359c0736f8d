#ifndef LNTF_SCHEDULES_COMBAT_SCHEDULE_H
#define LNTF_SCHEDULES_COMBAT_SCHEDULE_H

#include "objs/tile_pos.h"

class Actor;
class Game_object;

// The fights of NPCs. Only what the actors ask of it so far.
class Combat_schedule {
public:
	// One attack of the attacker on the object (or the tile) with the
	// weapon shape. No strike lands before combat is part of the engine.
	static bool strike_target(Actor* attacker, Game_object* target, const Tile_pos& tile, int weapon);
};

// Lets the combat music follow the fight; there is no combat music to
// follow yet, so nothing changes.
void update_combat_music();
// After a death: the combat-end music once no foe is left nearby. The combat
// music is not followed yet, so nothing plays.
void play_combat_end_music();
// The combat settings the game window reads: "config/gameplay/combat/
// difficulty", the mode (1 "keypause", else 0), and whether hits and health
// bars show.
extern int combat_difficulty;
extern int combat_mode;
extern bool show_hits;
extern bool show_health_bars;
// Set while the combat pause key holds the fight; the key comes with the
// key actions, so it stays off until then.
extern bool combat_paused;
// The combat pause key holds the fight or lets it go on.
void toggle_combat_pause();

// The shape is the family itself, or its ammunition record names the family.
bool is_ammo_of_family(int shapenum, int family);

#endif
