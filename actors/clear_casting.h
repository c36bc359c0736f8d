/*
 * Declares the Actor_mark_timer that sets an actor's casting mode back to 0 and repaints.
 */
#ifndef LNTF_ACTORS_CLEAR_CASTING_H
#define LNTF_ACTORS_CLEAR_CASTING_H

#include "actors/actor_mark_timer.h"

// Ends an actor's casting display.
class Clear_casting : public Actor_mark_timer {
public:
	using Actor_mark_timer::Actor_mark_timer;

protected:
	void clear_mark(Actor& actor) override;
};

#endif
