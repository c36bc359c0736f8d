#ifndef LNTF_SCHEDULES_CLEAR_TARGETS_H
#define LNTF_SCHEDULES_CLEAR_TARGETS_H

class Game_object;

// Every actor (the numbered NPCs and the live monsters) whose target is the
// object loses its target.
void clear_targets_on(const Game_object* obj);

#endif
