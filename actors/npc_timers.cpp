/*
 * Runs the conditions of an actor that wear off with time, each as a timer that re-queues itself
 * until its condition is over. A start call on the set builds the timer, whose constructor makes
 * its first queue entry. The queue then calls on_timer, which gets the actor through the set and
 * either acts and queues the next call, or tells the set to end it. That end call deletes the
 * timer while its own method is still running, so nothing may touch its members afterwards.
 */
#include "actors/npc_timers.h"

#include "actors/actor.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/game_clock.h"
#include "world/world_map.h"

#include <cassert>

namespace {
constexpr uint64_t hunger_interval = 5000;
// Compared with the low four bits of the frame number only, so it matches whatever the higher bits
// hold.
constexpr int npc_timers_lying_frame = 13;
constexpr int invisibility_ring = 296;
constexpr int protection_ring = 297;
constexpr int ring_spot_1 = 4;
constexpr int ring_spot_2 = 7;
constexpr int no_standing_up_shape_flag = 1;
constexpr int damage_type_plain = 3;

// Null while there is no game window, so callers must check.
Timer_queue* queue_of_window() {
	Game_window* window = Game_window::get_instance();
	return window != nullptr ? window->get_tqueue() : nullptr;
}

int npc_timers_std_delay() {
	const Game_window* window = Game_window::get_instance();
	return window != nullptr ? window->get_std_delay() : 100;
}

// Minutes counted through from day 0, so that midnight does not turn the count back: day 2, 3:04
// gives 2880 + 180 + 4 = 3064. Without a window or clock it is 0.
int32_t game_minute() {
	Game_window* window = Game_window::get_instance();
	const Game_clock* clock = window != nullptr ? window->get_clock() : nullptr;
	if (clock == nullptr) {
		return 0;
	}
	return clock->get_day() * 1440 + clock->get_hour() * 60 + clock->get_minute();
}

uint64_t random_part(int n) {
	return static_cast<uint64_t>(Random::below(n));
}

// The actor's chunk lies in a superchunk of the current map that is read in:
// the players can come by.
bool within_reach(const Actor& npc) {
	const Game_window* window = Game_window::get_instance();
	const World_map* map = window != nullptr ? window->get_map() : nullptr;
	if (map == nullptr || npc.get_chunk() == nullptr || npc.world_map() != map) {
		return false;
	}
	const int cx = npc.chunk_x();
	const int cy = npc.chunk_y();
	return cx < c_num_chunks && cy < c_num_chunks && map->is_superchunk_read(World_map::superchunk_of(cx, cy));
}

// Only frame 0 of the shape counts, in either of the two spots.
bool worn_ring(const Actor& npc, int shape) {
	for (const int spot : {ring_spot_1, ring_spot_2}) {
		const Game_object* obj = npc.object_in_spot(spot);
		if (obj != nullptr && obj->get_shapenum() == shape && obj->get_framenum() == 0) {
			return true;
		}
	}
	return false;
}
} // namespace

// Loops because a timer may have more than one entry in the queue. It stops as soon as a removal
// fails, so it cannot spin forever.
Npc_timer::~Npc_timer() {
	Timer_queue* queue = queue_of_window();
	while (queue != nullptr && in_queue() && queue->remove(this)) {
	}
}

// Without a queue the request is dropped silently: the timer stays in its set but is not called.
void Npc_timer::queue_at(uint64_t time) {
	if (Timer_queue* queue = queue_of_window()) {
		queue->add(time, this);
	}
}

uint64_t Npc_timer::now() {
	return Ticks::now_ms();
}

// The current minute counts as already dealt with, so hunger does nothing until the game clock
// moves on.
Npc_hunger_timer::Npc_hunger_timer(Npc_timer_set* set) : Npc_timer(set), last_minute(game_minute()) {
	queue_at(now() + hunger_interval);
}

void Npc_hunger_timer::on_timer(uint64_t t, uintptr_t) {
	// The shared pointer holds the actor, and with it the set and this timer, until the call
	// returns, even if the damage below makes others let go of it.
	const std::shared_ptr<Actor> npc = list->get_npc();
	if (!npc || !npc->get_flag(Actor::in_party) || npc->property_value(Actor::food_level) > 9 ||
	    npc->get_flag(Actor::dead)) {
		list->end_hunger();
		return;
	}
	const int32_t minute = game_minute();
	// Looks come every 5 s of real time, but only a changed minute counts. Several minutes passing
	// between two looks count as one.
	if (minute != last_minute) {
		if (npc->property_value(Actor::health) > 0) {
			if (Random::below(3) == 0) {
				npc->hunger_complaint();
			}
			// Food from 1 to 9 brings complaints only; damage needs food at 0 or less and then
			// comes in about two of five minutes.
			if (npc->property_value(Actor::food_level) <= 0 && Random::below(5) < 2) {
				npc->lose_health(1, damage_type_plain, nullptr);
			}
		}
		last_minute = minute;
	}
	queue_at(t + hunger_interval);
}

Npc_poison_timer::Npc_poison_timer(Npc_timer_set* set) : Npc_timer(set) {
	const uint64_t start = now();
	// Lasts at least one minute and at most about three.
	end_time = start + 60000 + random_part(120000);
	queue_at(start + 5000);
}

void Npc_poison_timer::on_timer(uint64_t t, uintptr_t) {
	const std::shared_ptr<Actor> npc = list->get_npc();
	if (!npc) {
		list->end_poison();
		return;
	}
	if (t < end_time && npc->get_flag(Actor::poisoned) && !npc->get_flag(Actor::dead)) {
		// The draw can be 0, so some rounds do no harm.
		npc->lose_health(Random::below(3), damage_type_plain, nullptr);
		queue_at(t + 10000 + random_part(10000));
		return;
	}
	// The set deletes this timer only after the flag is down, so that a
	// clear that starts nothing new is the last thing it sees.
	npc->clear_flag(Actor::poisoned);
	list->end_poison();
}

Npc_sleep_timer::Npc_sleep_timer(Npc_timer_set* set) : Npc_timer(set) {
	const uint64_t start = now();
	end_time = start + 5000 + random_part(5000);
	queue_at(start);
}

void Npc_sleep_timer::on_timer(uint64_t t, uintptr_t) {
	const std::shared_ptr<Actor> npc = list->get_npc();
	if (!npc) {
		list->end_sleep();
		return;
	}
	// Multiplied before halving, so an odd delay loses less to rounding: a delay of 100 gives 2500
	// / 2 = 1250 ms.
	const uint64_t again = t + static_cast<uint64_t>(npc_timers_std_delay() * 25 / 2);
	if (npc->property_value(Actor::health) < 1) {
		if (npc->get_flag(Actor::in_party) || within_reach(*npc)) {
			if (Random::below(6) == 0) {
				npc->regenerate(false);
			}
		} else {
			// Nobody sees it mend: it is whole at once.
			npc->set_property_value(Actor::health, npc->property_value(Actor::strength));
			npc->set_property_value(Actor::mana, npc->property_value(Actor::magic));
		}
	}
	// Health is read again because the branch above may just have restored it. An actor below 1
	// health stays down even past end_time.
	if (npc->property_value(Actor::health) < 1 || (t < end_time && npc->get_flag(Actor::asleep))) {
		queue_at(again);
		return;
	}
	// An actor on its sleep schedule, or a dead one, keeps the flag and its frame; only the timer
	// goes.
	if (npc->get_schedule_type() != Actor::sleep_schedule && !npc->get_flag(Actor::dead)) {
		npc->clear_flag(Actor::asleep);
		const int frame = npc->get_framenum();
		if ((frame & 0xf) == npc_timers_lying_frame && !npc->get_info().has_shape_flag(no_standing_up_shape_flag)) {
			// Drops the low four bits and keeps the two above them: frame 29 (16 + 13) becomes 16.
			npc->change_frame(frame & 0x30);
		}
	}
	list->end_sleep();
}

namespace {
// What the invisibility and protection timers share; true when the timer
// is to end.
bool worn_or_worn_off(Actor& npc, uint64_t t, uint64_t end_time, int shape, int flag) {
	if (worn_ring(npc, shape)) {
		return true;
	}
	if (t < end_time && npc.get_flag(flag)) {
		return false;
	}
	npc.clear_flag(flag);
	if (!npc.get_flag(Actor::dead)) {
		npc.add_dirty();
	}
	return true;
}
} // namespace

Npc_invisibility_timer::Npc_invisibility_timer(Npc_timer_set* set) : Npc_timer(set) {
	const uint64_t start = now();
	end_time = start + 60000 + random_part(20000);
	// Due at once, so an actor already wearing the ring loses the timer on the first call.
	queue_at(start);
}

void Npc_invisibility_timer::on_timer(uint64_t t, uintptr_t) {
	const std::shared_ptr<Actor> npc = list->get_npc();
	if (!npc || worn_or_worn_off(*npc, t, end_time, invisibility_ring, Actor::invisible)) {
		list->end_invisibility();
		return;
	}
	queue_at(t + 2000);
}

Npc_protection_timer::Npc_protection_timer(Npc_timer_set* set) : Npc_timer(set) {
	const uint64_t start = now();
	end_time = start + 60000 + random_part(20000);
	queue_at(start);
}

void Npc_protection_timer::on_timer(uint64_t t, uintptr_t) {
	const std::shared_ptr<Actor> npc = list->get_npc();
	if (!npc || worn_or_worn_off(*npc, t, end_time, protection_ring, Actor::protection)) {
		list->end_protection();
		return;
	}
	// The flag is tested only every 2 s, so it can outlast end_time by about that much.
	queue_at(t + 2000);
}

Npc_flag_timer::Npc_flag_timer(Npc_timer_set* set, int f) : Npc_timer(set), flag(f) {
	const uint64_t start = now();
	end_time = start + 60000 + random_part(60000);
	queue_at(start);
}

void Npc_flag_timer::on_timer(uint64_t t, uintptr_t) {
	const std::shared_ptr<Actor> npc = list->get_npc();
	const int f = flag;
	if (!npc) {
		list->remove_flag_timer(f);
		return;
	}
	// A flag number of 64 or more is not looked up; its timer ends on the first call.
	if (t < end_time && f < 64 && npc->get_flag(f)) {
		queue_at(t + 10000);
		return;
	}
	npc->clear_flag(f);
	list->remove_flag_timer(f);
}

Npc_bleed_timer::Npc_bleed_timer(Npc_timer_set* set) : Npc_timer(set) {
	const uint64_t start = now();
	queue_at(start + 5000);
	const std::shared_ptr<Actor> npc = list->get_npc();
	assert(npc && "npc");
	// The first bleeding happens during construction, before the set holds this timer, so
	// bleeding_running() is still false then.
	if (npc) {
		npc->bleed();
	}
	end_time = start + 60000 + random_part(120000);
}

void Npc_bleed_timer::on_timer(uint64_t t, uintptr_t) {
	const std::shared_ptr<Actor> npc = list->get_npc();
	if (!npc) {
		list->end_bleeding();
		return;
	}
	// A dormant actor stops bleeding for good: the type flag is cleared, not just the timer.
	if (t >= end_time || !npc->get_type_flag(Actor::tf_bleeding) || npc->get_flag(Actor::dead) || npc->is_dormant()) {
		npc->clear_type_flag(Actor::tf_bleeding);
		list->end_bleeding();
		return;
	}
	npc->bleed();
	queue_at(t + 500 + random_part(500));
}

Npc_timer_set::Npc_timer_set(Actor* n) {
	// Empty until a shared_ptr owns the actor, so a set cannot be made inside the actor's
	// constructor.
	std::weak_ptr<Game_object> self = n->weak_from_this();
	if (self.expired()) {
		throw std::bad_weak_ptr();
	}
	npc = std::static_pointer_cast<Actor>(self.lock());
}

// Each timer takes its entry off the queue as it goes, so no later call can reach this set through
// its list pointer.
Npc_timer_set::~Npc_timer_set() {
	bleeding.reset();
	flag_timers.clear();
	protection.reset();
	invisibility.reset();
	sleep.reset();
	poison.reset();
	hunger.reset();
	npc.reset();
}

void Npc_timer_set::start_hunger() {
	// A running timer is kept: replacing it would push the next look 5 s away and reset the
	// minute, so frequent calls could hold hunger off.
	if (!hunger) {
		hunger = std::make_unique<Npc_hunger_timer>(this);
	}
}

// Each replacement deletes the old timer (its entry goes with it) before
// the new one is queued.
void Npc_timer_set::start_poison() {
	// A new dose draws a fresh duration; what was left of the old one is not added.
	poison.reset();
	poison = std::make_unique<Npc_poison_timer>(this);
}

void Npc_timer_set::start_sleep() {
	sleep.reset();
	sleep = std::make_unique<Npc_sleep_timer>(this);
}

void Npc_timer_set::start_invisibility() {
	invisibility.reset();
	invisibility = std::make_unique<Npc_invisibility_timer>(this);
}

void Npc_timer_set::start_protection() {
	protection.reset();
	protection = std::make_unique<Npc_protection_timer>(this);
}

void Npc_timer_set::start_flag_timer(int flag) {
	flag_timers.erase(flag);
	// The timer is built before the map entry is made, so a throwing constructor leaves no null
	// entry for count() to include.
	flag_timers[flag] = std::make_unique<Npc_flag_timer>(this, flag);
}

void Npc_timer_set::start_bleeding() {
	bleeding.reset();
	bleeding = std::make_unique<Npc_bleed_timer>(this);
}

void Npc_timer_set::remove_flag_timer(int flag) {
	flag_timers.erase(flag);
}

const Npc_flag_timer* Npc_timer_set::get_flag_timer(int flag) const {
	const auto it = flag_timers.find(flag);
	return it != flag_timers.end() ? it->second.get() : nullptr;
}

// Every map entry counts: two flag timers plus poison and sleep give 4.
int Npc_timer_set::count() const {
	int n = static_cast<int>(flag_timers.size());
	for (const bool held : {hunger != nullptr, poison != nullptr, sleep != nullptr, invisibility != nullptr,
	                        protection != nullptr, bleeding != nullptr}) {
		n += held ? 1 : 0;
	}
	return n;
}
