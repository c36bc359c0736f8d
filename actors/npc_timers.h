#ifndef LNTF_ACTORS_NPC_TIMERS_H
#define LNTF_ACTORS_NPC_TIMERS_H

class Actor;

// The running timers of one actor: hunger, sleep, bleeding and the others.
// For now each start only notes that the timer runs; the timers' own steps
// come with them.
class Npc_timer_set {
public:
	explicit Npc_timer_set(Actor* n) : npc(n) {}
	Npc_timer_set(const Npc_timer_set&) = delete;
	Npc_timer_set& operator=(const Npc_timer_set&) = delete;

	void start_hunger() { hunger = true; }
	void start_sleep() { sleep = true; }
	void start_bleeding() { bleeding = true; }
	bool hunger_running() const { return hunger; }
	bool sleep_running() const { return sleep; }
	bool bleeding_running() const { return bleeding; }
	Actor* get_npc() const { return npc; }

private:
	Actor* npc;
	bool hunger = false;
	bool sleep = false;
	bool bleeding = false;
};

#endif
