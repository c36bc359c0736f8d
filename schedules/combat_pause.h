#ifndef LNTF_SCHEDULES_COMBAT_PAUSE_H
#define LNTF_SCHEDULES_COMBAT_PAUSE_H

// Ends the combat pause when it is on (Friend Mode has none: the others
// fight on).
void resume_combat_if_paused();

#endif
