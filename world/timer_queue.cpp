#include "world/timer_queue.h"

#include "actors/actor.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "tools/cheat.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace {
uint64_t saturating_add(uint64_t a, uint64_t b) {
	return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

// The Avatar's own timer, the one that keeps running in map-edit mode.
const Time_sensitive* avatar_timer() {
	const Game_window* gwin = Game_window::get_instance();
	const Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
	return avatar;
}

// Blocks of queues gone, kept for the next queue: a queue made again (a new
// game, a restore) then neither asks the system for pages nor, when it goes,
// gives them back one by one. The store lives as long as the process, as
// queues may still go after static destruction.
struct Spare_blocks {
	std::mutex lock;
	std::vector<std::pair<size_t, void*>> blocks;
	size_t bytes = 0;
};
constexpr size_t spare_bytes_kept = size_t{8} << 20;
// A bound on the blocks too, so that finding one stays a short search.
constexpr size_t spare_blocks_kept = 256;
// Blocks start on cache lines, as the entries in them do.
constexpr std::align_val_t block_alignment{64};

Spare_blocks& spare_blocks() {
	static auto* spares = new Spare_blocks;
	return *spares;
}

void* take_block(size_t size) {
	Spare_blocks& spares = spare_blocks();
	{
		const std::lock_guard<std::mutex> hold(spares.lock);
		for (auto& [spare_size, spare] : spares.blocks) {
			if (spare_size == size) {
				void* block = spare;
				std::swap(spare, spares.blocks.back().second);
				std::swap(spare_size, spares.blocks.back().first);
				spares.blocks.pop_back();
				spares.bytes -= size;
				return block;
			}
		}
	}
	return ::operator new(size, block_alignment);
}

void give_block(void* block, size_t size) {
	Spare_blocks& spares = spare_blocks();
	{
		const std::lock_guard<std::mutex> hold(spares.lock);
		if (spares.bytes + size <= spare_bytes_kept && spares.blocks.size() < spare_blocks_kept) {
			spares.blocks.emplace_back(size, block);
			spares.bytes += size;
			return;
		}
	}
	::operator delete(block, block_alignment);
}

} // namespace

void* take_timer_block(size_t bytes) {
	return take_block(bytes);
}

void give_timer_block(void* block, size_t bytes) {
	give_block(block, bytes);
}

namespace {
// Stores grow by doubling from this many places, so that spare blocks of
// one queue fit the next.
constexpr uint32_t first_places = 256;

// Blocks with room for n things of the type, from the spare store.
template <typename T>
T* take_array(size_t n) {
	return static_cast<T*>(take_block(n * sizeof(T)));
}
} // namespace

Timer_object_table::Slot* Timer_object_table::find(const Time_sensitive* object) {
	if (capacity == 0) {
		return nullptr;
	}
	const size_t mask = capacity - 1;
	for (size_t i = home(object);; i = (i + 1) & mask) {
		Slot& slot = slots[i];
		if (slot.object == object) {
			return &slot;
		}
		if (slot.object == nullptr) {
			return nullptr;
		}
	}
}

const Timer_object_table::Slot* Timer_object_table::find(const Time_sensitive* object) const {
	return const_cast<Timer_object_table*>(this)->find(object);
}

Timer_object_table::Slot& Timer_object_table::claim(const Time_sensitive* object, const Timer_value* store,
                                                    uint32_t used) {
	// One probe finds the object's slot or the free one it would take.
	if (capacity != 0) {
		const size_t mask = capacity - 1;
		for (size_t i = home(object);; i = (i + 1) & mask) {
			Slot& slot = slots[i];
			if (slot.object == object) {
				return slot;
			}
			if (slot.object == nullptr) {
				// At most half the slots claimed, so that a probe ends soon.
				if (2 * (claimed + 1) <= capacity) {
					++claimed;
					slot = Slot{object, timer_no_entry};
					return slot;
				}
				break;
			}
		}
	}
	grow(store, used);
	const size_t mask = capacity - 1;
	size_t i = home(object);
	while (slots[i].object != nullptr) {
		i = (i + 1) & mask;
	}
	++claimed;
	slots[i] = Slot{object, timer_no_entry};
	return slots[i];
}

void Timer_object_table::grow(const Timer_value* store, uint32_t used) {
	// Objects without entries give their slots up here.
	Slot* const old = slots;
	const size_t old_capacity = capacity;
	const bool check = unsure;
	// A slot never claimed is zero bytes: no object, first 0.
	const auto holds = [store, used, check](const Slot& slot) {
		return slot.object != nullptr && slot.first != timer_no_entry &&
		       (!check || (slot.first < used && store[slot.first].second.live &&
		                   store[slot.first].second.object == slot.object));
	};
	size_t live = 0;
	for (size_t i = 0; i < old_capacity; i++) {
		live += holds(old[i]) ? 1 : 0;
	}
	// Small tables are skipped: the game's queue soon holds that many
	// objects, and growing through them costs adding more than the room.
	size_t size = 1024;
	unsigned bits = 10;
	while (size < 3 * (live + 1)) {
		size *= 2;
		++bits;
	}
	unsure = false;
	// Zero bytes are a slot never claimed, so that the new table is cleared
	// as plain memory; a claim gives its slot its first entry.
	slots = static_cast<Slot*>(take_block(size * sizeof(Slot)));
	std::memset(static_cast<void*>(slots), 0, size * sizeof(Slot));
	capacity = size;
	shift = 64 - bits;
	claimed = 0;
	const size_t mask = size - 1;
	for (size_t k = 0; k < old_capacity; k++) {
		const Slot& slot = old[k];
		if (!holds(slot)) {
			continue;
		}
		size_t i = home(slot.object);
		while (slots[i].object != nullptr) {
			i = (i + 1) & mask;
		}
		slots[i] = slot;
		++claimed;
	}
	if (old != nullptr) {
		give_block(old, old_capacity * sizeof(Slot));
	}
}

void Timer_object_table::clear() {
	unsure = false;
	if (slots != nullptr) {
		give_block(slots, capacity * sizeof(Slot));
	}
	slots = nullptr;
	capacity = 0;
	claimed = 0;
	shift = 64;
}


namespace {
// Time and sequence as one number, compared without a branch.
using Order = unsigned __int128;
template <typename T>
Order order(const T& item) {
	return (Order{item.time} << 64) | item.seq;
}

// Entries are moved about as bytes when their store grows.
static_assert(std::is_trivially_copyable_v<Timer_value>);
static_assert(alignof(Timer_value) <= static_cast<size_t>(block_alignment));

template <typename Heap, typename Item>
void heap_push(Heap& heap, const Item& item) {
	size_t hole = heap.size();
	heap.push_back(item);
	const Order key = order(item);
	while (hole > 0) {
		const size_t parent = (hole - 1) / 4;
		if (!(key < order(heap[parent]))) {
			break;
		}
		heap[hole] = heap[parent];
		hole = parent;
	}
	heap[hole] = item;
}

// The item at the hole goes down until no child is earlier.
template <typename Heap, typename Item>
void heap_sink(Heap& heap, size_t hole, const Item item) {
	const size_t n = heap.size();
	const Order key = order(item);
	for (;;) {
		const size_t child = 4 * hole + 1;
		if (child >= n) {
			break;
		}
		size_t best = child;
		const size_t end = std::min(child + 4, n);
		for (size_t k = child + 1; k < end; k++) {
			best = order(heap[k]) < order(heap[best]) ? k : best;
		}
		if (!(order(heap[best]) < key)) {
			break;
		}
		heap[hole] = heap[best];
		hole = best;
	}
	heap[hole] = item;
}

template <typename Heap>
void heap_pop(Heap& heap) {
	const auto last = heap.back();
	heap.pop_back();
	if (!heap.empty()) {
		heap_sink(heap, 0, last);
	}
}

template <typename Heap>
void heap_make(Heap& heap) {
	if (heap.size() < 2) {
		return;
	}
	for (size_t top = (heap.size() - 2) / 4 + 1; top-- > 0;) {
		heap_sink(heap, top, heap[top]);
	}
}

// Sorts items by time, keeping the order of those of equal time, a byte of
// the time at a time; bytes that all items share are skipped. The two low
// bytes, which vary whenever the times span more than a few ms, are counted
// in the same pass that finds which bytes vary.
template <typename Items>
void radix_sort_by_time(Items& items, Items& spare) {
	constexpr unsigned counted_early = 2;
	size_t counts[counted_early][256] = {};
	uint64_t all = ~uint64_t{0};
	uint64_t any = 0;
	for (const auto& item : items) {
		all &= item.time;
		any |= item.time;
		++counts[0][item.time & 0xff];
		++counts[1][(item.time >> 8) & 0xff];
	}
	const uint64_t varying = all ^ any;
	spare.resize(items.size());
	for (unsigned shift = 0; shift < 64; shift += 8) {
		if (((varying >> shift) & 0xff) == 0) {
			continue;
		}
		size_t later[256] = {};
		size_t* const starts = shift / 8 < counted_early ? counts[shift / 8] : later;
		if (starts == later) {
			for (const auto& item : items) {
				++starts[(item.time >> shift) & 0xff];
			}
		}
		size_t at = 0;
		for (size_t k = 0; k < 256; k++) {
			const size_t count = starts[k];
			starts[k] = at;
			at += count;
		}
		for (const auto& item : items) {
			spare[starts[(item.time >> shift) & 0xff]++] = item;
		}
		items.swap(spare);
	}
}
} // namespace

Timer_queue::~Timer_queue() {
	{
		// Taken out first: an owned object dying here may still ask this
		// queue to remove it, and finds it empty.
		auto old = std::move(owners);
		owners.clear();
		by_object.clear();
		live_count = 0;
		store_used = 0;
	}
	release_storage();
}

void Timer_queue::release_storage() {
	if (store != nullptr) {
		give_block(store, size_t{store_capacity} * sizeof(Timer_value));
	}
	store = nullptr;
	store_capacity = 0;
}

uint32_t Timer_queue::take_place() {
	if (free_head != timer_no_entry) {
		const uint32_t place = free_head;
		free_head = store[place].second.next_of_object;
		return place;
	}
	if (store_used == store_capacity) {
		// The last place number stays unused: it means "no entry".
		if (store_capacity >= timer_no_entry / 2) {
			throw std::length_error("the timer queue is full");
		}
		const uint32_t wanted = store_capacity == 0 ? first_places : 2 * store_capacity;
		auto* bigger = take_array<Timer_value>(wanted);
		if (store_used != 0) {
			std::memcpy(static_cast<void*>(bigger), static_cast<const void*>(store),
			            size_t{store_used} * sizeof(Timer_value));
		}
		release_storage();
		store = bigger;
		store_capacity = wanted;
		// Most entries wait among the items added since the last merge.
		fresh.reserve(wanted);
	}
	return store_used++;
}

std::shared_ptr<Time_sensitive> Timer_queue::free_place(uint32_t place) {
	Timer_entry& entry = store[place].second;
	std::shared_ptr<Time_sensitive> owner;
	if (entry.owned) {
		auto node = owners.extract(place);
		owner = std::move(node.mapped());
	}
	entry.live = false;
	entry.owned = false;
	entry.next_of_object = free_head;
	free_head = place;
	--live_count;
	in_order_valid = false;
	return owner;
}

// An object's entries run from its slot's first one by next; the first one's
// prev names the last, so that an entry added after all others, as most are,
// is linked without a walk.
void Timer_queue::link(uint32_t place) {
	Timer_value& value = store[place];
	Timer_entry& entry = value.second;
	Timer_object_table::Slot& slot = by_object.claim(entry.object, store, store_used);
	// The place may have been the object's only entry, run since.
	const uint32_t first = slot.first != place ? first_of(&slot) : timer_no_entry;
	if (first == timer_no_entry) {
		slot.first = place;
		entry.prev_of_object = place;
		entry.next_of_object = timer_no_entry;
		return;
	}
	const uint32_t last = store[first].second.prev_of_object;
	uint32_t after = last;
	while (after != timer_no_entry && value.first < store[after].first) {
		after = after == first ? timer_no_entry : store[after].second.prev_of_object;
	}
	if (after == timer_no_entry) {
		entry.prev_of_object = last;
		entry.next_of_object = first;
		store[first].second.prev_of_object = place;
		slot.first = place;
		return;
	}
	const uint32_t before = store[after].second.next_of_object;
	entry.prev_of_object = after;
	entry.next_of_object = before;
	store[after].second.next_of_object = place;
	(before != timer_no_entry ? store[before].second.prev_of_object : store[first].second.prev_of_object) = place;
}

uint32_t Timer_queue::first_of(const Timer_object_table::Slot* slot) const {
	if (slot == nullptr) {
		return timer_no_entry;
	}
	const uint32_t first = slot->first;
	return first < store_used && store[first].second.live && store[first].second.object == slot->object
	           ? first
	           : timer_no_entry;
}

void Timer_queue::unlink(uint32_t place) {
	Timer_entry& entry = store[place].second;
	Timer_object_table::Slot* slot = by_object.find(entry.object);
	const uint32_t first = slot->first;
	const uint32_t next = entry.next_of_object;
	if (place == first) {
		if (next != timer_no_entry) {
			store[next].second.prev_of_object = entry.prev_of_object;
		}
		slot->first = next;
	} else {
		const uint32_t prev = entry.prev_of_object;
		store[prev].second.next_of_object = next;
		(next != timer_no_entry ? store[next].second.prev_of_object : store[first].second.prev_of_object) = prev;
	}
	entry.prev_of_object = timer_no_entry;
	entry.next_of_object = timer_no_entry;
}

bool Timer_queue::stale(const Item& item) const {
	const Timer_value& value = store[item.place];
	return !value.second.live || value.first.seq != item.seq || value.first.time != item.time;
}

// Made part of its callers, which have just built the item field by field:
// a call would read it back from memory in wider loads than it was stored
// with, and wait for those stores to land.
[[gnu::always_inline]] inline void Timer_queue::add_item(const Item& item) {
	if (activations > 0 && item.time <= activation_now) {
		heap_push(side, item);
		return;
	}
	if (fresh.empty() || order(item) < order(fresh_first)) {
		fresh_first = item;
	}
	if (!fresh.empty() && item.seq < fresh.back().seq) {
		fresh_by_seq = false;
	}
	fresh.push_back(item);
}

void Timer_queue::merge_fresh() {
	// Radix sorting keeps equal times in the order they came, which is the
	// order of adding unless a pause's end moved some.
	if (fresh_by_seq && fresh.size() >= 64) {
		radix_sort_by_time(fresh, scratch);
	} else {
		std::sort(fresh.begin(), fresh.end(), [](const Item& a, const Item& b) { return order(a) < order(b); });
	}
	const size_t left = run_items.size() - run_head;
	if (left == 0) {
		run_items.swap(fresh);
	} else {
		scratch.resize(left + fresh.size());
		std::merge(run_items.begin() + static_cast<std::ptrdiff_t>(run_head), run_items.end(), fresh.begin(),
		           fresh.end(), scratch.begin(), [](const Item& a, const Item& b) { return order(a) < order(b); });
		run_items.swap(scratch);
	}
	run_head = 0;
	fresh.clear();
	fresh_by_seq = true;
}

// An entry went without its item: once such items are half of all, they
// are swept out.
void Timer_queue::left_behind() {
	++stale_items;
	const size_t items = run_items.size() - run_head + fresh.size() + side.size();
	if (stale_items >= 64 && 2 * stale_items >= items) {
		sweep();
	}
}

void Timer_queue::sweep() {
	const auto live = [this](const Item& item) { return !stale(item); };
	size_t kept = 0;
	for (size_t i = run_head; i < run_items.size(); i++) {
		if (live(run_items[i])) {
			run_items[kept++] = run_items[i];
		}
	}
	run_items.resize(kept);
	run_head = 0;
	kept = 0;
	bool first = true;
	for (const Item& item : fresh) {
		if (live(item)) {
			if (first || order(item) < order(fresh_first)) {
				fresh_first = item;
			}
			first = false;
			fresh[kept++] = item;
		}
	}
	fresh.resize(kept);
	kept = 0;
	for (const Item& item : side) {
		if (live(item)) {
			side[kept++] = item;
		}
	}
	side.resize(kept);
	heap_make(side);
	stale_items = 0;
}

namespace {
// The entries soon due in the run from its head, and their objects and
// slots, are read ahead.
template <typename Items>
void read_ahead(const Timer_value* store, const Items& run, size_t head, const Timer_object_table& by_object) {
	if (head + 12 < run.size()) {
		if (head + 24 < run.size()) {
			__builtin_prefetch(&store[run[head + 24].place]);
		}
		const Timer_entry& soon = store[run[head + 12].place].second;
		by_object.prefetch(soon.object);
		__builtin_prefetch(soon.object);
	}
}
} // namespace

// The earliest live item due by now, and where it lies.
Timer_queue::Source Timer_queue::due_head(uint64_t now, Item& head) {
	if (!fresh.empty() && fresh_first.time <= now) {
		merge_fresh();
	}
	while (run_head < run_items.size() && stale(run_items[run_head])) {
		++run_head;
		stale_items -= stale_items > 0 ? 1 : 0;
	}
	while (!side.empty() && stale(side.front())) {
		heap_pop(side);
		stale_items -= stale_items > 0 ? 1 : 0;
	}
	Source from = Source::none;
	if (run_head < run_items.size()) {
		head = run_items[run_head];
		from = Source::run;
		read_ahead(store, run_items, run_head, by_object);
	}
	if (!side.empty() && (from == Source::none || order(side.front()) < order(head))) {
		head = side.front();
		from = Source::side;
	}
	return from != Source::none && head.time <= now ? from : Source::none;
}

void Timer_queue::take_head(Source from) {
	if (from == Source::run) {
		++run_head;
	} else {
		heap_pop(side);
	}
}

void Timer_queue::insert(uint64_t time, Time_sensitive* counted, std::shared_ptr<Time_sensitive> owner,
                         uintptr_t udata) {
	++counted->queue_count;
	Timer_entry entry;
	entry.object = counted;
	entry.udata = udata;
	if (pause_count > 0 && !counted->run_while_paused) {
		// Counted from the pause's start, so that the delay begins when the
		// pause ends. An entry already due is due at the pause's start.
		const uint64_t now = Ticks::now_ms();
		time = saturating_add(pause_start, time > now ? time - now : 0);
		entry.stamped = true;
		entry.pause_stamp = pause_start;
	}
	const uint32_t place = take_place();
	if (owner) {
		owners.insert_or_assign(place, std::move(owner));
		entry.owned = true;
	}
	entry.live = true;
	const uint64_t seq = next_seq++;
	store[place] = Timer_value{Timer_key{time, seq}, entry};
	++live_count;
	in_order_valid = false;
	link(place);
	add_item(Item{time, seq, place});
}

void Timer_queue::add(uint64_t time, Time_sensitive* object, uintptr_t udata) {
	if (object == nullptr) {
		return;
	}
	insert(time, object, nullptr, udata);
}

void Timer_queue::add_owned(uint64_t time, std::shared_ptr<Time_sensitive> object, uintptr_t udata) {
	if (!object) {
		return;
	}
	Time_sensitive* counted = object.get();
	insert(time, counted, std::move(object), udata);
}

bool Timer_queue::remove(const Time_sensitive* object) {
	const uint32_t place = first_of(by_object.find(object));
	if (place == timer_no_entry) {
		return false;
	}
	unlink(place);
	Time_sensitive* target = store[place].second.object;
	// An owned object goes only after the queue no longer names it.
	const std::shared_ptr<Time_sensitive> owner = free_place(place);
	left_behind();
	--target->queue_count;
	return true;
}

int Timer_queue::remove_entry(const Time_sensitive* object, uintptr_t udata) {
	for (uint32_t place = first_of(by_object.find(object)); place != timer_no_entry;
	     place = store[place].second.next_of_object) {
		const Timer_entry& entry = store[place].second;
		if (!entry.owned && entry.object == object && entry.udata == udata) {
			Time_sensitive* target = entry.object;
			unlink(place);
			free_place(place);
			left_behind();
			--target->queue_count;
			return 1;
		}
	}
	return 0;
}

int Timer_queue::get_remaining(const Time_sensitive* object, uint64_t now) const {
	const uint32_t first = first_of(by_object.find(object));
	if (first == timer_no_entry) {
		return -1;
	}
	const uint64_t from = pause_count > 0 ? pause_start : now;
	const uint64_t due = store[first].first.time;
	if (due <= from) {
		return 0;
	}
	const uint64_t left = due - from;
	return left > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
}

bool Timer_queue::may_run_while_paused(const Timer_entry& entry) const {
	return entry.target()->run_while_paused;
}

// The entry's item is already taken.
void Timer_queue::run(uint32_t place, uint64_t now) {
	const Timer_entry& entry = store[place].second;
	if (entry.prev_of_object != place) {
		unlink(place);
	} else {
		by_object.mark_unsure();
	}
	Time_sensitive* object = store[place].second.object;
	const uintptr_t udata = store[place].second.udata;
	// The event may drop the last other reference to an owned object: the
	// object lives until its event has returned.
	const std::shared_ptr<Time_sensitive> keep = free_place(place);
	--object->queue_count;
	object->on_timer(now, udata);
}

void Timer_queue::put_back_held() {
	Items items;
	items.swap(held);
	for (const Item& item : items) {
		if (stale(item)) {
			stale_items -= stale_items > 0 ? 1 : 0;
		} else {
			heap_push(side, item);
		}
	}
	items.clear();
	if (held.empty()) {
		held.swap(items);
	}
}

void Timer_queue::walk_due(uint64_t now, bool map_edit) {
	const Time_sensitive* avatar = map_edit ? avatar_timer() : nullptr;
	// Due entries are taken in queue order. Those passed over wait aside,
	// as do those an event adds before the last one reached: this walk
	// does not come back for them.
	bool started = false;
	Timer_key last;
	Item head{};
	for (Source from; (from = due_head(now, head)) != Source::none;) {
		take_head(from);
		const Timer_value& value = store[head.place];
		if (started && !(last < value.first)) {
			held.push_back(head);
			continue;
		}
		started = true;
		last = value.first;
		const Timer_entry& entry = value.second;
		const bool runs = may_run_while_paused(entry) || (avatar != nullptr && entry.target() == avatar);
		if (!runs) {
			held.push_back(head);
			continue;
		}
		run(head.place, now);
	}
	put_back_held();
}

void Timer_queue::activate(uint64_t now) {
	// Called from an event of a walk under way: what that walk set aside
	// is due here too.
	if (!held.empty()) {
		put_back_held();
	}
	struct Under_way {
		Timer_queue& queue;
		uint64_t outer_now;
		Under_way(Timer_queue& queue_, uint64_t now) : queue(queue_), outer_now(queue_.activation_now) {
			++queue.activations;
			queue.activation_now = now;
		}
		~Under_way() {
			--queue.activations;
			queue.activation_now = outer_now;
		}
		Under_way(const Under_way&) = delete;
		Under_way& operator=(const Under_way&) = delete;
	} under_way(*this, now);
	if (cheat.map_edit_mode) {
		walk_due(now, true);
		return;
	}
	if (pause_count > 0) {
		walk_due(now, false);
		return;
	}
	// The head is read again after every event, so an event that queues
	// something already due has it run in this same activation. While no
	// event has added such an entry, the head is the sorted run's.
	for (;;) {
		if (!side.empty()) {
			Item head{};
			const Source from = due_head(now, head);
			if (from == Source::none) {
				return;
			}
			take_head(from);
			run(head.place, now);
			continue;
		}
		if (!fresh.empty() && fresh_first.time <= now) {
			merge_fresh();
		}
		if (run_head == run_items.size()) {
			return;
		}
		const Item head = run_items[run_head];
		if (stale(head)) {
			++run_head;
			stale_items -= stale_items > 0 ? 1 : 0;
			continue;
		}
		if (head.time > now) {
			return;
		}
		++run_head;
		read_ahead(store, run_items, run_head - 1, by_object);
		run(head.place, now);
	}
}

void Timer_queue::pause(uint64_t now) {
	if (pause_count == 0) {
		pause_start = now;
	}
	++pause_count;
}

int Timer_queue::resume(uint64_t now) {
	if (pause_count == 0) {
		return 0;
	}
	if (--pause_count > 0) {
		return pause_count;
	}
	const uint64_t start = pause_start;
	pause_start = 0;
	// A clock that went back moves nothing; the entries are no longer the
	// pause's either way.
	const uint64_t shift = now >= start ? now - start : 0;
	std::vector<uint32_t> moved;
	for (uint32_t place = 0; place < store_used; place++) {
		const Timer_entry& entry = store[place].second;
		if (entry.live && entry.stamped && entry.pause_stamp == start && !may_run_while_paused(entry)) {
			moved.push_back(place);
		}
	}
	// Moved entries keep their sequence numbers and take their places among
	// the others by their new times, so that the entries that fell due
	// during the pause still come first.
	for (const uint32_t place : moved) {
		unlink(place);
		Timer_value& value = store[place];
		value.second.stamped = false;
		value.second.pause_stamp = 0;
		const uint64_t time = saturating_add(value.first.time, shift);
		if (time != value.first.time) {
			value.first.time = time;
			add_item(Item{time, value.first.seq, place});
			left_behind();
		}
		link(place);
	}
	in_order_valid = in_order_valid && moved.empty();
	return 0;
}

void Timer_queue::clear() {
	std::vector<Time_sensitive*> told;
	std::vector<std::shared_ptr<Time_sensitive>> released;
	told.reserve(live_count);
	for (const Timer_value* value : sorted()) {
		told.push_back(value->second.object);
		if (value->second.owned) {
			const auto place = static_cast<uint32_t>(value - store);
			released.push_back(std::move(owners[place]));
		}
	}
	owners.clear();
	store_used = 0;
	free_head = timer_no_entry;
	live_count = 0;
	run_items.clear();
	run_head = 0;
	fresh.clear();
	fresh_by_seq = true;
	side.clear();
	held.clear();
	stale_items = 0;
	by_object.clear();
	in_order_valid = false;
	for (Time_sensitive* object : told) {
		object->on_dequeue();
	}
	// Owned objects are released here, after every object was told.
	for (auto& owner : released) {
		owner.reset();
	}
}

const std::vector<const Timer_value*>& Timer_queue::sorted() const {
	if (!in_order_valid) {
		in_order.clear();
		for (uint32_t place = 0; place < store_used; place++) {
			if (store[place].second.live) {
				in_order.push_back(&store[place]);
			}
		}
		std::sort(in_order.begin(), in_order.end(),
		          [](const Timer_value* a, const Timer_value* b) { return a->first < b->first; });
		in_order_valid = true;
	}
	return in_order;
}

Timer_queue::const_iterator Timer_queue::insert_position(uint64_t time) const {
	const auto& list = sorted();
	const auto at = std::upper_bound(list.begin(), list.end(), time,
	                                 [](uint64_t t, const Timer_value* value) { return t < value->first.time; });
	return const_iterator(list.data() + (at - list.begin()));
}

bool Timer_queue_cursor::next(Time_sensitive*& object, uintptr_t& udata) {
	if (filter == nullptr) {
		const auto& list = queue.sorted();
		const auto it = started ? std::upper_bound(list.begin(), list.end(), last,
		                                           [](const Timer_key& key, const Timer_value* value) {
			                                           return key < value->first;
		                                           })
		                        : list.begin();
		if (it == list.end()) {
			return false;
		}
		started = true;
		last = (*it)->first;
		object = (*it)->second.target();
		udata = (*it)->second.udata;
		return true;
	}
	uint32_t place = queue.first_of(queue.by_object.find(filter));
	while (place != timer_no_entry && started && !(last < queue.store[place].first)) {
		place = queue.store[place].second.next_of_object;
	}
	if (place == timer_no_entry) {
		return false;
	}
	started = true;
	const Timer_value& value = queue.store[place];
	last = value.first;
	object = value.second.target();
	udata = value.second.udata;
	return true;
}
