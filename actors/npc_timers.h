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
	void start_invisibility() { invisibility = true; }
	void start_poison() { poison = true; }
	void start_protection() { protection = true; }
	// The timers that only clear their flag: 2, 3, 7 and 12.
	void start_flag_timer(int flag) {
		if (flag >= 0 && flag < 32) {
			flag_timers |= 1u << flag;
		}
	}
	bool hunger_running() const { return hunger; }
	bool sleep_running() const { return sleep; }
	bool bleeding_running() const { return bleeding; }
	bool invisibility_running() const { return invisibility; }
	bool poison_running() const { return poison; }
	bool protection_running() const { return protection; }
	bool flag_timer_running(int flag) const { return flag >= 0 && flag < 32 && (flag_timers & (1u << flag)) != 0; }
	Actor* get_npc() const { return npc; }

private:
	Actor* npc;
	bool hunger = false;
	bool sleep = false;
	bool bleeding = false;
	bool invisibility = false;
	bool poison = false;
	bool protection = false;
	unsigned flag_timers = 0;
};

#endif
