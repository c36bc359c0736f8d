#ifndef LNTF_ACTORS_PACE_STEP_H
#define LNTF_ACTORS_PACE_STEP_H

#include "objs/tile_pos.h"

class Actor;

// One step of pacing along an axis (which: along x), shared by the pacing
// schedule and the patrol's pacing: walking on while nothing was in the way,
// and at an obstacle standing, two quarter turns left, then walking back.
// phase and blocked are the caller's and carried from step to step.
void pace_step(Actor* actor, bool which, int& phase, Tile_pos& blocked, int delay);

#endif
