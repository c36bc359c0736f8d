#ifndef LNTF_TOOLS_CHEAT_SCREEN_H
#define LNTF_TOOLS_CHEAT_SCREEN_H

#include "objs/game_object.h"

class Actor;

// The cheat screen: menus over the game for the clock, the party and a
// grabbed NPC. Its menus come later; until then run returns at once and
// the screen only keeps the grabbed actor.
class CheatScreen {
public:
	void run() {}
	// The actor the cheat screen works on (a clicked NPC); null when none,
	// or when it is gone.
	Actor* get_grabbed_actor() const;
	void set_grabbed_actor(Actor* actor);

private:
	Game_object_weak grabbed;
};

#endif
