#ifndef LNTF_ACTORS_CLEAR_CASTING_H
#define LNTF_ACTORS_CLEAR_CASTING_H

#include "objs/game_object.h"
#include "world/timer_queue.h"

class Actor;

// Ends an actor's casting display once; an actor that is gone by then is
// left alone. The queue owns it.
class Clear_casting : public Time_sensitive {
public:
	// Raises std::bad_weak_ptr for an actor that no shared pointer owns.
	explicit Clear_casting(Actor& actor);
	void on_timer(uint64_t now, uintptr_t udata) override;

private:
	Game_object_weak actor;
};

#endif
