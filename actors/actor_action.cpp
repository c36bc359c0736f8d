#include "actors/actor_action.h"

#include "actors/actor.h"

int32_t Actor_action::last_serial = 0;

uint32_t Actor_action::step_checked(Actor* actor, bool& changed) {
	const Actor_action* before = actor->get_action();
	const int before_serial = before != nullptr ? before->get_serial() : 0;
	const uint32_t delay = step(actor);
	const Actor_action* after = actor->get_action();
	if (after != before || (after != nullptr && after->get_serial() != before_serial)) {
		changed = true;
		return 0;
	}
	changed = false;
	return delay;
}
