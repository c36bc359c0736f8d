#ifndef LNTF_ACTORS_NPC_PROXIMITY_H
#define LNTF_ACTORS_NPC_PROXIMITY_H

#include "world/timer_queue.h"

#include <cstdint>
#include <vector>

class Actor;
class Game_window;

// Watches the NPCs near the view: each watched NPC has one entry of the
// timer queue with this handler as object and the NPC as user data. A check
// may wake a sleeper that the Avatar or a guest comes close to, then queues
// the next; an NPC that left the view's neighbourhood, changed map or died
// drops out of the watch.
class Npc_proximity_handler : public Time_sensitive {
public:
	// The area watched: the view grown by this many tiles on every side.
	static constexpr int view_margin = 10;
	static constexpr int waking_distance = 5;
	static constexpr int wake_start_delay = 10000;
	// Queue factors (in standard delays) after a look and after waking.
	static constexpr int extra_after_look = 5;
	static constexpr int extra_after_waking = 11;

	explicit Npc_proximity_handler(Game_window& gwin) : gwin(gwin) {}
	// Leaves no entry of its own in the window's queue.
	~Npc_proximity_handler() override;
	Npc_proximity_handler(const Npc_proximity_handler&) = delete;
	Npc_proximity_handler& operator=(const Npc_proximity_handler&) = delete;

	// The next check at now + extra x D + R x D / 100, D the standard delay
	// and R random: 2000-5999 for a friendly or neutral actor, else 0-1999.
	void queue_check(uint64_t now, Actor* actor, int extra);
	// One look at the actor given as user data.
	void on_timer(uint64_t now, uintptr_t udata) override;
	// The actor leaves the watch: its mark is cleared and its entry goes.
	void forget_npc(Actor* actor);
	// Appends the watched actors in queue order.
	void list_queued_npcs(std::vector<Actor*>& out) const;
	// Kept for the callers that close all gumps or use an object; the
	// checks do not wait for it.
	void pause_for_seconds(int seconds);
	uint64_t get_pause_until() const { return pause_until; }

	// Set when a sleeper is woken here; the sleep schedule's ending repaints
	// the whole window when it sees it, and clears it.
	static bool woken_by_proximity;

private:
	Game_window& gwin;
	uint64_t pause_until = 0;
};

#endif
