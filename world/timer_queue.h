#ifndef LNTF_WORLD_TIMER_QUEUE_H
#define LNTF_WORLD_TIMER_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>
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

struct Timer_entry;
using Timer_value = std::pair<const Timer_key, Timer_entry>;

struct Timer_entry {
	Time_sensitive* object = nullptr;        // a plain entry's object
	std::shared_ptr<Time_sensitive> owned;   // an owned entry's object, kept alive by the entry
	uintptr_t udata = 0;
	// Added while the queue was paused by the pause that began at stamp: the
	// end of that pause moves the entry later by the pause's length.
	bool stamped = false;
	uint64_t pause_stamp = 0;
	// The object's entries, linked in queue order (the first one's prev is
	// the last one).
	Timer_value* prev_of_object = nullptr;
	Timer_value* next_of_object = nullptr;

	Time_sensitive* target() const { return object != nullptr ? object : owned.get(); }
};

// Hands the queue's tree its nodes from a few large blocks and takes them
// back into a free list, so adding and running entries allocate nothing once
// the queue has been as long before. Nodes of any other size go to the heap.
class Timer_node_pool {
public:
	Timer_node_pool() = default;
	Timer_node_pool(const Timer_node_pool&) = delete;
	Timer_node_pool& operator=(const Timer_node_pool&) = delete;
	~Timer_node_pool();

	void* take(size_t size, size_t align);
	void give(void* node, size_t size, size_t align);

private:
	struct Free {
		Free* next;
	};
	bool pooled(size_t size, size_t align) const;

	Free* free_nodes = nullptr;
	size_t node_size = 0;
	static constexpr size_t block_nodes = 256;
	size_t block_size = 0;
	std::vector<void*> blocks;
};

template <typename T>
struct Timer_node_allocator {
	using value_type = T;
	Timer_node_pool* pool;

	explicit Timer_node_allocator(Timer_node_pool* pool_) : pool(pool_) {}
	template <typename U>
	Timer_node_allocator(const Timer_node_allocator<U>& other) : pool(other.pool) {}

	T* allocate(size_t n) {
		if (n != 1) {
			return std::allocator<T>().allocate(n);
		}
		return static_cast<T*>(pool->take(sizeof(T), alignof(T)));
	}
	void deallocate(T* p, size_t n) {
		if (n != 1) {
			std::allocator<T>().deallocate(p, n);
			return;
		}
		pool->give(p, sizeof(T), alignof(T));
	}
	template <typename U>
	bool operator==(const Timer_node_allocator<U>& other) const {
		return pool == other.pool;
	}
};

// Each queued object's first entry, found by the object's address
// in an open-addressed table. An object whose entries are all gone keeps its
// slot, empty, until the table next grows: running an entry, the busiest
// path, then never moves slots about.
class Timer_object_table {
public:
	struct Slot {
		const Time_sensitive* object = nullptr;  // null: never claimed
		Timer_value* first = nullptr;
	};
	Timer_object_table() = default;
	Timer_object_table(const Timer_object_table&) = delete;
	Timer_object_table& operator=(const Timer_object_table&) = delete;
	~Timer_object_table() { clear(); }

	Slot* find(const Time_sensitive* object);
	const Slot* find(const Time_sensitive* object) const;
	Slot& claim(const Time_sensitive* object);
	void clear();

private:
	size_t home(const Time_sensitive* object) const {
		return static_cast<size_t>((reinterpret_cast<uintptr_t>(object) * 0x9E3779B97F4A7C15ull) >> shift);
	}
	void grow();

	Slot* slots = nullptr;
	size_t capacity = 0;  // a power of two, or 0
	size_t claimed = 0;
	unsigned shift = 64;
};

// The one queue of timed events, owned by the game window and activated once
// per main-loop pass. Pauses (modal dialogs) hold back every entry whose
// object does not run while paused; map-edit mode lets only the Avatar's and
// those entries run.
class Timer_queue {
public:
	// Keys are unique by their sequence number: a multimap spares the tree
	// the search for an equal key on every insert.
	using Entries = std::multimap<Timer_key, Timer_entry, std::less<Timer_key>, Timer_node_allocator<Timer_value>>;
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

	void insert(uint64_t time, Time_sensitive* counted, Timer_entry entry);
	bool may_run_while_paused(const Timer_entry& entry) const;
	void run(Entries::iterator it, uint64_t now);
	void walk_due(uint64_t now, bool map_edit);
	void link(Timer_value& value);
	void unlink(Timer_value& value);

	// Before the tree, which gives its nodes back to it.
	Timer_node_pool pool;
	Entries entries{Entries::allocator_type(&pool)};
	Timer_object_table by_object;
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
