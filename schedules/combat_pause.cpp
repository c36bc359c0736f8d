#include "schedules/combat_pause.h"

#include "schedules/combat_schedule.h"

void resume_combat_if_paused() {
	combat_paused = false;
}
