#ifndef LNTF_WORLD_TIMER_QUEUE_H
#define LNTF_WORLD_TIMER_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>

class Timer_queue;

// Anything that wants to be called back later: actors' steps, effects, the
// game clock, animators, scripts. Due times are the engine clock's 64-bit
// milliseconds (files/ticks.h), so nothing stalls after 49.7 days of play.
class Time_sensitive {
public:
	Time_sensitive() = default;
	// A copy is a new object: none of the original's entries refer to it.
	Time_sensitive(const Time_sensitive& other) : run_while_paused(other.run_while_paused) {}
	Time_sensitive& operator=(const Time_sensitive& other) {
		run_while_paused = other.run_while_paused;
		return *this;
	}

	// The queue dropped one of this object's entries without running it.
	virtual void on_dequeue() { --queue_count; }
	// Whoever may die while queued takes itself out of the queue first: a
	// plain entry does not keep its object alive.
	virtual ~Time_sensitive() = default;
	// now: the activation time; udata: what was given with the entry.
	virtual void on_timer(uint64_t now, uintptr_t udata) = 0;

	int get_queue_count() const { return queue_count; }
	bool in_queue() const { return queue_count > 0; }
	bool runs_while_paused() const { return run_while_paused; }
	void set_run_while_paused(bool on) { run_while_paused = on; }

private:
	friend class Timer_queue;
	int queue_count = 0;
	bool run_while_paused = false;
};

// Entries are ordered by due time; equal times keep the order of adding,
// which the sequence number records.
struct Timer_key {
	uint64_t time = 0;
	uint64_t seq = 0;
	friend bool operator<(const Timer_key& a, const Timer_key& b) {
		return a.time != b.time ? a.time < b.time : a.seq < b.seq;
	}
	friend bool operator==(const Timer_key& a, const Timer_key& b) = default;
};

// The entries again, by object and then in queue order.
using Timer_object_key = std::pair<const Time_sensitive*, Timer_key>;
using Timer_object_index = std::set<Timer_object_key>;

struct Timer_entry {
	Time_sensitive* object = nullptr;        // a plain entry's object
	std::shared_ptr<Time_sensitive> owned;   // an owned entry's object, kept alive by the entry
	uintptr_t udata = 0;
	// Added while the queue was paused by the pause that began at stamp: the
	// end of that pause moves the entry later by the pause's length.
	bool stamped = false;
	uint64_t pause_stamp = 0;
	Timer_object_index::iterator index;

	Time_sensitive* target() const { return object != nullptr ? object : owned.get(); }
};

// The one queue of timed events, owned by the game window and activated once
// per main-loop pass. Pauses (modal dialogs) hold back every entry whose
// object does not run while paused; map-edit mode lets only the Avatar's and
// those entries run.
class Timer_queue {
public:
	using Entries = std::map<Timer_key, Timer_entry>;
	using const_iterator = Entries::const_iterator;

	Timer_queue() = default;
	// Owned objects are released; plain objects are not told.
	~Timer_queue();
	Timer_queue(const Timer_queue&) = delete;
	Timer_queue& operator=(const Timer_queue&) = delete;

	// A null object is not queued.
	void add(uint64_t time, Time_sensitive* object, uintptr_t udata = 0);
	void add_owned(uint64_t time, std::shared_ptr<Time_sensitive> object, uintptr_t udata = 0);
	// The first entry of the object, plain or owned.
	bool remove(const Time_sensitive* object);
	// The first plain entry with both the object and the user data: 1, else 0.
	int remove_entry(const Time_sensitive* object, uintptr_t udata);
	// Ms until the object's first entry is due (counted from the pause's
	// start while paused), never below 0; -1 when the object is not queued.
	int get_remaining(const Time_sensitive* object, uint64_t now) const;

	void activate(uint64_t now);

	// Pauses nest; only the outermost resume moves the entries added during
	// the pause. Resume answers the pause count left.
	void pause(uint64_t now);
	int resume(uint64_t now);
	bool is_paused() const { return pause_count > 0; }
	int get_pause_count() const { return pause_count; }
	uint64_t get_pause_start() const { return pause_count > 0 ? pause_start : 0; }

	// Tells every object its entries are dropped, then empties the queue,
	// releasing owned objects. The pause state stays.
	void clear();

	size_t size() const { return entries.size(); }
	bool empty() const { return entries.empty(); }
	const_iterator begin() const { return entries.begin(); }
	const_iterator end() const { return entries.end(); }
	// The first entry due later than the time: where a new entry for it goes.
	const_iterator insert_position(uint64_t time) const;

private:
	friend class Timer_queue_cursor;
	using Object_key = Timer_object_key;

	void insert(uint64_t time, Time_sensitive* counted, Timer_entry entry);
	bool may_run_while_paused(const Timer_entry& entry) const;
	void run(Entries::iterator it, uint64_t now);
	void walk_due(uint64_t now, bool map_edit);

	Entries entries;
	Timer_object_index by_object;
	uint64_t next_seq = 0;
	uint64_t pause_start = 0;
	int pause_count = 0;
};

// Steps through the queue's entries, or only those of one object, in queue
// order. It keeps its place by key, so the queue may change in between.
class Timer_queue_cursor {
public:
	explicit Timer_queue_cursor(const Timer_queue& queue, const Time_sensitive* filter = nullptr)
		: queue(queue), filter(filter) {}
	// The next entry's object and user data; false past the last.
	bool next(Time_sensitive*& object, uintptr_t& udata);

private:
	const Timer_queue& queue;
	const Time_sensitive* filter;
	bool started = false;
	Timer_key last;
};

#endif
