#ifndef LNTF_ACTORS_CLEAR_HIT_H
#define LNTF_ACTORS_CLEAR_HIT_H

#include "objs/game_object.h"
#include "world/timer_queue.h"

class Actor;

// Ends an actor's hit outline once; an actor that is gone by then is left
// alone. The queue owns it.
class Clear_hit : public Time_sensitive {
public:
	// Raises std::bad_weak_ptr for an actor that no shared pointer owns.
	explicit Clear_hit(Actor& actor);
	void on_timer(uint64_t now, uintptr_t udata) override;

private:
	Game_object_weak actor;
};

#endif
