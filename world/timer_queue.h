#ifndef LNTF_WORLD_TIMER_QUEUE_H
#define LNTF_WORLD_TIMER_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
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
	// The first of this object's entries in the queue numbered queue_id,
	// which keeps them here rather than in its table of objects: an object
	// queued in one queue at a time is found without a search.
	mutable uint32_t first_entry = ~uint32_t{0};
	mutable uint64_t queue_id = 0;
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

// Where an object's entry list ends, and a free slot.
inline constexpr uint32_t no_timer_slot = ~uint32_t{0};

struct Timer_entry {
	Time_sensitive* object = nullptr;        // a plain entry's object
	std::shared_ptr<Time_sensitive> owned;   // an owned entry's object, kept alive by the entry
	uintptr_t udata = 0;
	// Added while the queue was paused by the pause that began at stamp: the
	// end of that pause moves the entry later by the pause's length.
	bool stamped = false;
	uint64_t pause_stamp = 0;
	// The object's entries, linked in queue order by slot (the first one's
	// prev is the last one).
	uint32_t prev_of_object = no_timer_slot;
	uint32_t next_of_object = no_timer_slot;

	Time_sensitive* target() const { return object != nullptr ? object : owned.get(); }
};
using Timer_value = std::pair<Timer_key, Timer_entry>;

// The queue's order: the entries' keys with their slots, in short sorted
// runs (blocks) that are searched by halving. Adding moves at most half a
// block; running the first entry only steps a block's start; a search reads
// a few contiguous lines rather than a node per level of a tree.
class Timer_order {
public:
	struct Item {
		uint64_t time;
		uint64_t seq;
		uint32_t slot;
	};
	static constexpr uint32_t block_items = 32;
	struct Block {
		uint32_t begin;
		uint32_t end;
		Item items[block_items];
	};
	// A place in the order: block and item index; block == count at the end.
	struct Place {
		size_t block;
		uint32_t item;
		friend bool operator==(const Place&, const Place&) = default;
	};

	Timer_order() = default;
	Timer_order(const Timer_order&) = delete;
	Timer_order& operator=(const Timer_order&) = delete;
	Timer_order(Timer_order&& other) noexcept;
	Timer_order& operator=(Timer_order&& other) noexcept;
	~Timer_order();

	bool empty() const { return blocks.empty(); }
	size_t block_count() const { return blocks.size(); }
	const Block& block(size_t i) const { return *blocks[i]; }
	const Item& front() const { return blocks.front()->items[blocks.front()->begin]; }
	void pop_front();
	// newest: the key's sequence number is above every other's.
	void insert(const Timer_key& key, uint32_t slot, bool newest);
	// The item of that key, which must be there.
	void erase(const Timer_key& key);
	// The first item whose key is above the key.
	Place upper_bound(const Timer_key& key) const;
	Place begin_place() const { return Place{0, blocks.empty() ? 0 : blocks.front()->begin}; }
	Place end_place() const { return Place{blocks.size(), 0}; }
	void next(Place& at) const {
		if (++at.item == blocks[at.block]->end) {
			++at.block;
			at.item = at.block < blocks.size() ? blocks[at.block]->begin : 0;
		}
	}
	const Item& at(const Place& p) const { return blocks[p.block]->items[p.item]; }
	// Every block back to the spares.
	void clear();

private:
	Block* new_block();
	void drop_block(size_t i);
	// The first block whose last key is above the key (the last block when
	// none is).
	size_t block_for(const Timer_key& key, bool newest) const;

	std::vector<Block*> blocks;
	// Each block's last key, for the search among blocks.
	std::vector<Timer_key> lasts;
	std::vector<Block*> spares;
};

// Each queued object's first entry, found by the object's address
// in an open-addressed table. An object whose entries are all gone keeps its
// slot, empty, until the table next grows: running an entry, the busiest
// path, then never moves slots about.
class Timer_object_table {
public:
	struct Slot {
		const Time_sensitive* object = nullptr;  // null: never claimed
		uint32_t first = no_timer_slot;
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
	// Walks the entries in queue order; the queue must not change meanwhile.
	class const_iterator {
	public:
		using value_type = Timer_value;
		using reference = const Timer_value&;
		using pointer = const Timer_value*;
		using difference_type = std::ptrdiff_t;
		using iterator_category = std::forward_iterator_tag;

		const_iterator() = default;
		reference operator*() const { return queue->slot_at(queue->order.at(place).slot); }
		pointer operator->() const { return &**this; }
		const_iterator& operator++() {
			queue->order.next(place);
			queue->skip_stale(place);
			return *this;
		}
		const_iterator operator++(int) {
			const_iterator was = *this;
			++*this;
			return was;
		}
		friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.place == b.place; }

	private:
		friend class Timer_queue;
		const_iterator(const Timer_queue* q, Timer_order::Place p) : queue(q), place(p) {}
		const Timer_queue* queue = nullptr;
		Timer_order::Place place{0, 0};
	};

	Timer_queue();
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

	size_t size() const { return live; }
	bool empty() const { return live == 0; }
	const_iterator begin() const { return {this, live_from(order.begin_place())}; }
	const_iterator end() const { return {this, order.end_place()}; }
	// The first entry due later than the time: where a new entry for it goes.
	const_iterator insert_position(uint64_t time) const;

private:
	friend class Timer_queue_cursor;

	void insert(uint64_t time, Time_sensitive* counted, Time_sensitive* object,
	            std::shared_ptr<Time_sensitive>&& owned, uintptr_t udata);
	uint32_t take_slot();
	// Takes the entry out of the order and its object's list and frees its
	// slot; answers the owner reference it held.
	std::shared_ptr<Time_sensitive> drop(uint32_t slot);
	bool may_run_while_paused(const Timer_entry& entry) const;
	void run(uint32_t slot, uint64_t now);
	void walk_due(uint64_t now, bool map_edit);
	void link(uint32_t slot);
	void unlink(uint32_t slot);
	// An item whose entry was taken out by its object stays in the order
	// until it comes first or the order is made again without such items.
	bool stale(const Timer_order::Item& item) const { return slot_seqs[item.slot] != item.seq; }
	void skip_stale(Timer_order::Place& at) const {
		while (at != order.end_place() && stale(order.at(at))) {
			order.next(at);
		}
	}
	Timer_order::Place live_from(Timer_order::Place at) const {
		skip_stale(at);
		return at;
	}
	std::shared_ptr<Time_sensitive> take_out(uint32_t slot);
	void compact();
	// Where this queue keeps the object's first entry: in the object, or in
	// the table for an object that is also another queue's (null: nowhere).
	uint32_t* find_head(const Time_sensitive* object);
	const uint32_t* find_head(const Time_sensitive* object) const;
	uint32_t& claim_head(const Time_sensitive* object);

	Timer_value& slot_at(uint32_t slot) { return slot_chunks[slot / slot_chunk][slot % slot_chunk]; }
	const Timer_value& slot_at(uint32_t slot) const { return slot_chunks[slot / slot_chunk][slot % slot_chunk]; }
	// Ends the entries of the slots made, releasing owner references.
	static void release_slots(std::vector<Timer_value*>& chunks, uint32_t count);

	// Entries by slot, in chunks that never move; a free slot has neither
	// object.
	static constexpr uint32_t slot_chunk = 256;
	std::vector<Timer_value*> slot_chunks;
	uint32_t slot_count = 0;
	std::vector<uint32_t> free_slots;
	// Per slot: its entry's sequence number, 0 while free (the numbers
	// start at 1).
	std::vector<uint64_t> slot_seqs;
	size_t stale_items = 0;
	Timer_order order;
	Timer_object_table by_object;
	size_t live = 0;
	// Never 0, and never the same for two queues.
	uint64_t id;
	uint64_t next_seq = 1;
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
