#ifndef LNTF_ACTORS_ACTOR_H
#define LNTF_ACTORS_ACTOR_H

#include "objs/game_object.h"

// A person or creature of the world; the Avatar is the game window's main actor.
class Actor : public Game_object {};

#endif
