#ifndef LNTF_SCHEDULES_ACTIVITY_SCHEDULES_H
#define LNTF_SCHEDULES_ACTIVITY_SCHEDULES_H

#include "schedules/avatar_schedules.h"
#include "schedules/desk_schedule.h"
#include "schedules/loiter_schedule.h"
#include "schedules/patrol_schedule.h"
#include "schedules/rest_schedules.h"
#include "schedules/schedule.h"
#include "schedules/tool_schedules.h"
#include "schedules/waiter_schedule.h"

class Game_object;

// The daily activities that are not loitering. What each does comes with
// the schedules themselves; the actor's switch already makes the right kind
// for each number.
#define LNTF_ACTIVITY_SCHEDULE(Name)                                                                       \
	class Name : public Schedule {                                                                     \
	public:                                                                                            \
		explicit Name(Actor* n) : Schedule(n) {}                                                   \
		void now_what() override {}                                                                \
	}

LNTF_ACTIVITY_SCHEDULE(Forge_schedule);
LNTF_ACTIVITY_SCHEDULE(Bake_schedule);
LNTF_ACTIVITY_SCHEDULE(Sew_schedule);
LNTF_ACTIVITY_SCHEDULE(Lab_schedule);
LNTF_ACTIVITY_SCHEDULE(Preach_schedule);

#undef LNTF_ACTIVITY_SCHEDULE

#endif
