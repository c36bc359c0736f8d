#ifndef LNTF_ACTORS_ACTOR_ACTION_H
#define LNTF_ACTORS_ACTOR_ACTION_H

#include "objs/tile_pos.h"

#include <cstdint>

class Actor;
class If_else_path_actor_action;

// Something an actor does over several timer calls: each step does one thing
// and answers the delay in ms until the next, 0 once the action is done. The
// actor owns its current action.
class Actor_action {
public:
	Actor_action() : serial(++last_serial) {}
	virtual ~Actor_action() = default;
	Actor_action(const Actor_action&) = delete;
	Actor_action& operator=(const Actor_action&) = delete;

	virtual uint32_t step(Actor* actor) = 0;
	virtual void stop(Actor*) {}
	// The walk the actor would make from one tile to the other; the base
	// knows no walk.
	virtual Actor_action* route_to_tile(Actor*, const Tile_pos&, const Tile_pos&, int, bool = false) {
		return nullptr;
	}
	virtual bool get_destination(Tile_pos&) const { return false; }
	virtual bool uses_smart_path() const { return false; }
	virtual If_else_path_actor_action* as_if_else_path() { return nullptr; }
	virtual int get_speed() const { return 0; }
	// The actor calls it on an action it replaces. The action may still be
	// running its own step (the step may have given the actor a new action),
	// so the actor keeps what this hands back until its next timer call and
	// frees it then.
	virtual Actor_action* retire() { return this; }

	// One step; changed tells that the actor's action was replaced meanwhile,
	// and then the answer is 0 and the stepped action is not touched again.
	uint32_t step_checked(Actor* actor, bool& changed);

	int get_serial() const { return serial; }
	bool is_formation_walk() const { return formation_walk; }
	void set_formation_walk(bool on) { formation_walk = on; }

private:
	static int32_t last_serial;
	bool formation_walk = false;
	int32_t serial;
};

#endif
