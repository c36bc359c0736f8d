#ifndef LNTF_SCHEDULES_ACTIVITY_SCHEDULES_H
#define LNTF_SCHEDULES_ACTIVITY_SCHEDULES_H

#include "schedules/avatar_schedules.h"
#include "schedules/craft_schedules.h"
#include "schedules/desk_schedule.h"
#include "schedules/loiter_schedule.h"
#include "schedules/patrol_schedule.h"
#include "schedules/rest_schedules.h"
#include "schedules/schedule.h"
#include "schedules/tool_schedules.h"
#include "schedules/waiter_schedule.h"

// Every daily activity that is not loitering, for the actor's switch.

#endif
