#ifndef LNTF_WORLD_TIMER_QUEUE_H
#define LNTF_WORLD_TIMER_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <unordered_map>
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

inline constexpr uint32_t timer_no_entry = ~uint32_t{0};

// Memory for the queue's lists, from blocks that queues gone have left: a
// queue made again (a new game, a restore) then asks the system for none.
void* take_timer_block(size_t bytes);
void give_timer_block(void* block, size_t bytes);

template <typename T>
struct Timer_block_allocator {
	using value_type = T;
	Timer_block_allocator() = default;
	template <typename U>
	Timer_block_allocator(const Timer_block_allocator<U>&) {}
	T* allocate(size_t n) { return static_cast<T*>(take_timer_block(n * sizeof(T))); }
	void deallocate(T* p, size_t n) { give_timer_block(p, n * sizeof(T)); }
	template <typename U>
	bool operator==(const Timer_block_allocator<U>&) const {
		return true;
	}
};

struct Timer_entry {
	Time_sensitive* object = nullptr;  // the entry's object, plain or owned
	uintptr_t udata = 0;
	// Added while the queue was paused by the pause that began at stamp: the
	// end of that pause moves the entry later by the pause's length.
	uint64_t pause_stamp = 0;
	// The object's entries, linked in queue order by their places in the
	// queue's store (the first one's prev is the last one).
	uint32_t prev_of_object = timer_no_entry;
	uint32_t next_of_object = timer_no_entry;
	bool stamped = false;
	bool owned = false;  // the queue keeps the object alive until the entry goes
	bool live = false;

	Time_sensitive* target() const { return object; }
};

// One cache line each, so that running an entry reads one line of it.
struct alignas(64) Timer_value {
	Timer_key first;
	Timer_entry second;
};

// Each queued object's first entry, found by the object's address
// in an open-addressed table. An object whose entries are all gone keeps its
// slot until the table next grows: running an entry, the busiest path, then
// never moves slots about. Running an object's only entry does not even
// visit its slot, so a slot's first entry counts only while that entry is
// live and of the slot's object. The address is only compared, never
// followed, so an object that has since died may be asked about.
class Timer_object_table {
public:
	struct Slot {
		const Time_sensitive* object = nullptr;  // null: never claimed
		uint32_t first = timer_no_entry;
	};
	Timer_object_table() = default;
	Timer_object_table(const Timer_object_table&) = delete;
	Timer_object_table& operator=(const Timer_object_table&) = delete;
	~Timer_object_table() { clear(); }

	Slot* find(const Time_sensitive* object);
	const Slot* find(const Time_sensitive* object) const;
	// The store is where the queue keeps its entries.
	Slot& claim(const Time_sensitive* object, const Timer_value* store, uint32_t used);
	// Starts reading the slot the object would be found in.
	void prefetch(const Time_sensitive* object) const {
		if (capacity != 0) {
			__builtin_prefetch(&slots[home(object)]);
		}
	}
	void clear();
	// Some slot may name an entry gone: the next growth checks them all.
	void mark_unsure() { unsure = true; }
	// The slots the table has room for.
	size_t slot_count() const { return capacity; }

private:
	size_t home(const Time_sensitive* object) const {
		return static_cast<size_t>((reinterpret_cast<uintptr_t>(object) * 0x9E3779B97F4A7C15ull) >> shift);
	}
	void grow(const Timer_value* store, uint32_t used);

	Slot* slots = nullptr;
	size_t capacity = 0;  // a power of two, or 0
	size_t claimed = 0;
	unsigned shift = 64;
	bool unsure = false;
};

// The one queue of timed events, owned by the game window and activated once
// per main-loop pass. Pauses (modal dialogs) hold back every entry whose
// object does not run while paused; map-edit mode lets only the Avatar's and
// those entries run.
//
// Entries live in a store of fixed places reused through a free list. Their
// order is kept by items (time, sequence, place): a sorted run taken from
// its front; the items added since, sorted and merged into the run once one
// of them falls due; and a small heap for the items an activation adds that
// are due in it. Taking an entry out leaves its item behind, known as stale
// by its sequence number and time, and skipped or swept out later. Walks in
// queue order sort the live entries once and keep that list until the queue
// next changes.
class Timer_queue {
public:
	class const_iterator {
	public:
		using value_type = Timer_value;
		using difference_type = std::ptrdiff_t;
		using pointer = const Timer_value*;
		using reference = const Timer_value&;
		using iterator_category = std::forward_iterator_tag;
		const_iterator() = default;
		reference operator*() const { return **at; }
		pointer operator->() const { return *at; }
		const_iterator& operator++() {
			++at;
			return *this;
		}
		const_iterator operator++(int) {
			const_iterator before = *this;
			++at;
			return before;
		}
		friend bool operator==(const const_iterator&, const const_iterator&) = default;

	private:
		friend class Timer_queue;
		explicit const_iterator(const Timer_value* const* at_) : at(at_) {}
		const Timer_value* const* at = nullptr;
	};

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

	size_t size() const { return live_count; }
	bool empty() const { return live_count == 0; }
	// In queue order. Any change to the queue ends the walk.
	const_iterator begin() const { return const_iterator(sorted().data()); }
	const_iterator end() const {
		const auto& list = sorted();
		return const_iterator(list.data() + list.size());
	}
	// The first entry due later than the time: where a new entry for it goes.
	const_iterator insert_position(uint64_t time) const;

private:
	friend class Timer_queue_cursor;

	struct Item {
		uint64_t time;
		uint64_t seq;
		uint32_t place;
	};
	using Items = std::vector<Item, Timer_block_allocator<Item>>;
	enum class Source { none, run, side };

	void insert(uint64_t time, Time_sensitive* counted, std::shared_ptr<Time_sensitive> owner, uintptr_t udata);
	bool may_run_while_paused(const Timer_entry& entry) const;
	bool stale(const Item& item) const;
	Source due_head(uint64_t now, Item& head);
	void take_head(Source from);
	void run(uint32_t place, uint64_t now);
	void walk_due(uint64_t now, bool map_edit);
	void put_back_held();
	void link(uint32_t place);
	void unlink(uint32_t place);
	uint32_t first_of(const Timer_object_table::Slot* slot) const;
	uint32_t take_place();
	std::shared_ptr<Time_sensitive> free_place(uint32_t place);
	void add_item(const Item& item);
	void left_behind();
	void sweep();
	void merge_fresh();
	void release_storage();
	const std::vector<const Timer_value*>& sorted() const;

	Timer_value* store = nullptr;
	uint32_t store_capacity = 0;
	uint32_t store_used = 0;  // places ever taken; those past it are fresh
	uint32_t free_head = timer_no_entry;
	size_t live_count = 0;
	// Items in queue order, those before run_head already taken.
	Items run_items;
	size_t run_head = 0;
	// Items added since the last merge into the run, in the order of adding.
	Items fresh;
	Item fresh_first{};  // the earliest of them
	bool fresh_by_seq = true;  // their sequence numbers rise
	// Items an activation adds that are due in it, as a four-way heap.
	Items side;
	Items scratch;
	size_t stale_items = 0;  // about how many items name no entry
	int activations = 0;  // under way, nested in events
	uint64_t activation_now = 0;
	// Due items a paused walk passed over, back on the side heap when it ends.
	Items held;
	std::unordered_map<uint32_t, std::shared_ptr<Time_sensitive>> owners;
	Timer_object_table by_object;
	mutable std::vector<const Timer_value*> in_order;
	mutable bool in_order_valid = false;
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
