/*
 * Declares the Actor_mark_timer whose clear_mark unsets an actor's hit mark and repaints.
 */
#ifndef LNTF_ACTORS_CLEAR_HIT_H
#define LNTF_ACTORS_CLEAR_HIT_H

#include "actors/actor_mark_timer.h"

// Ends an actor's hit outline.
class Clear_hit : public Actor_mark_timer {
public:
	using Actor_mark_timer::Actor_mark_timer;

protected:
	void clear_mark(Actor& actor) override;
};

#endif
