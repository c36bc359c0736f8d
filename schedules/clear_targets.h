#ifndef LNTF_SCHEDULES_CLEAR_TARGETS_H
#define LNTF_SCHEDULES_CLEAR_TARGETS_H

class Game_object;

// Every actor whose target is the object loses its target: the numbered
// NPCs, the Avatar and the live monsters.
void clear_targets_on(const Game_object* obj);
// The same for the actors that do not see invisible beings.
void clear_targets_on_invisible(const Game_object* obj);

#endif
