#ifndef LNTF_SCHEDULES_CLEAR_TARGETS_H
#define LNTF_SCHEDULES_CLEAR_TARGETS_H

class Game_object;

// Every actor that fights the object lets it go: the numbered NPCs, the
// Avatar, and the creatures near the object.
void clear_targets_on(Game_object* obj);
// The same for the actors that do not see invisible beings.
void clear_targets_on_invisible(Game_object* obj);

#endif
