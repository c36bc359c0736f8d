#ifndef LNTF_ACTORS_NPC_TIMERS_H
#define LNTF_ACTORS_NPC_TIMERS_H

#include "shapes/game_singletons.h"
#include "world/timer_queue.h"

#include <cstdint>
#include <map>
#include <memory>

class Actor;
class Npc_timer_set;

// One condition of one actor that wears off by itself, queued on the game
// window's timer queue. The set that owns it deletes it; a timer that is
// deleted while queued takes its entry out first, so the queue never holds
// a timer that is gone.
class Npc_timer : public Time_sensitive, public Game_singletons {
public:
	explicit Npc_timer(Npc_timer_set* set) : list(set) {}
	Npc_timer(const Npc_timer&) = delete;
	Npc_timer& operator=(const Npc_timer&) = delete;
	~Npc_timer() override;

	// The queue time at which the condition ends (0 for the hunger timer).
	uint64_t get_end_time() const { return end_time; }

protected:
	// Queued (once more) for the time.
	void queue_at(uint64_t time);
	static uint64_t now();

	Npc_timer_set* list;
	uint64_t end_time = 0;
};

// A party member whose food ran low: looked at every 5 s, at most one remark
// and one point of damage per game minute.
class Npc_hunger_timer : public Npc_timer {
public:
	explicit Npc_hunger_timer(Npc_timer_set* set);
	void on_timer(uint64_t now, uintptr_t udata) override;
	int32_t get_last_minute() const { return last_minute; }

private:
	int32_t last_minute;
};

class Npc_poison_timer : public Npc_timer {
public:
	explicit Npc_poison_timer(Npc_timer_set* set);
	void on_timer(uint64_t now, uintptr_t udata) override;
};

class Npc_sleep_timer : public Npc_timer {
public:
	explicit Npc_sleep_timer(Npc_timer_set* set);
	void on_timer(uint64_t now, uintptr_t udata) override;
};

// Invisibility (object flag 0, ring shape 296) and protection (flag 9,
// shape 297): a worn item of the shape in frame 0 keeps the flag on.
class Npc_invisibility_timer : public Npc_timer {
public:
	explicit Npc_invisibility_timer(Npc_timer_set* set);
	void on_timer(uint64_t now, uintptr_t udata) override;
};

class Npc_protection_timer : public Npc_timer {
public:
	explicit Npc_protection_timer(Npc_timer_set* set);
	void on_timer(uint64_t now, uintptr_t udata) override;
};

// Charm, curse, paralysis and the raised properties: only the flag ends.
class Npc_flag_timer : public Npc_timer {
public:
	Npc_flag_timer(Npc_timer_set* set, int flag);
	void on_timer(uint64_t now, uintptr_t udata) override;
	int get_flag() const { return flag; }

private:
	int32_t flag;
};

class Npc_bleed_timer : public Npc_timer {
public:
	explicit Npc_bleed_timer(Npc_timer_set* set);
	void on_timer(uint64_t now, uintptr_t udata) override;
};

// The running timers of one actor, at most one of each kind and one per
// flag. The actor makes it on first use and deletes it with itself; each
// start replaces a timer of the same kind.
class Npc_timer_set {
public:
	// The actor must be held by a shared owner: the set keeps only a weak
	// reference (std::bad_weak_ptr otherwise).
	explicit Npc_timer_set(Actor* n);
	~Npc_timer_set();
	Npc_timer_set(const Npc_timer_set&) = delete;
	Npc_timer_set& operator=(const Npc_timer_set&) = delete;

	// Only when no hunger timer runs.
	void start_hunger();
	void start_poison();
	void start_sleep();
	void start_invisibility();
	void start_protection();
	// Flags 2, 3, 7 and 12.
	void start_flag_timer(int flag);
	void start_bleeding();

	// The actor, or none once it is gone.
	std::shared_ptr<Actor> get_npc() const { return npc.lock(); }
	void remove_flag_timer(int flag);

	// A timer ending itself: the set lets go of it and deletes it.
	void end_hunger() { hunger.reset(); }
	void end_poison() { poison.reset(); }
	void end_sleep() { sleep.reset(); }
	void end_invisibility() { invisibility.reset(); }
	void end_protection() { protection.reset(); }
	void end_bleeding() { bleeding.reset(); }

	bool hunger_running() const { return hunger != nullptr; }
	bool sleep_running() const { return sleep != nullptr; }
	bool bleeding_running() const { return bleeding != nullptr; }
	bool invisibility_running() const { return invisibility != nullptr; }
	bool poison_running() const { return poison != nullptr; }
	bool protection_running() const { return protection != nullptr; }
	bool flag_timer_running(int flag) const { return flag_timers.contains(flag); }
	// The timers themselves, for what they will do next; null when not running.
	const Npc_hunger_timer* get_hunger() const { return hunger.get(); }
	const Npc_poison_timer* get_poison() const { return poison.get(); }
	const Npc_sleep_timer* get_sleep() const { return sleep.get(); }
	const Npc_invisibility_timer* get_invisibility() const { return invisibility.get(); }
	const Npc_protection_timer* get_protection() const { return protection.get(); }
	const Npc_flag_timer* get_flag_timer(int flag) const;
	const Npc_bleed_timer* get_bleeding() const { return bleeding.get(); }
	// How many timers the set holds.
	int count() const;

private:
	std::weak_ptr<Actor> npc;
	std::unique_ptr<Npc_hunger_timer> hunger;
	std::unique_ptr<Npc_poison_timer> poison;
	std::unique_ptr<Npc_sleep_timer> sleep;
	std::unique_ptr<Npc_invisibility_timer> invisibility;
	std::unique_ptr<Npc_protection_timer> protection;
	std::map<int, std::unique_ptr<Npc_flag_timer>> flag_timers;
	std::unique_ptr<Npc_bleed_timer> bleeding;
};

#endif
