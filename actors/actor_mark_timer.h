#ifndef LNTF_ACTORS_ACTOR_MARK_TIMER_H
#define LNTF_ACTORS_ACTOR_MARK_TIMER_H

#include "objs/game_object.h"
#include "world/timer_queue.h"

class Actor;

// A one-shot timer that takes a mark off an actor's look; an actor that is
// gone by then is left alone. The queue owns it.
class Actor_mark_timer : public Time_sensitive {
public:
	// Raises std::bad_weak_ptr for an actor that no shared pointer owns.
	explicit Actor_mark_timer(Actor& actor);
	void on_timer(uint64_t now, uintptr_t udata) override;

protected:
	virtual void clear_mark(Actor& actor) = 0;

private:
	Game_object_weak actor;
};

#endif
