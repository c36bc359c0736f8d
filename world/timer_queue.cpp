#include "world/timer_queue.h"

#include "actors/actor.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "tools/cheat.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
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

Spare_blocks& spare_blocks() {
	static auto* spares = new Spare_blocks;
	return *spares;
}

void* take_block(size_t size) {
	Spare_blocks& spares = spare_blocks();
	{
		const std::lock_guard<std::mutex> hold(spares.lock);
		// From the last given back: blocks of one size go back together.
		for (size_t i = spares.blocks.size(); i-- > 0;) {
			if (spares.blocks[i].first == size) {
				void* block = spares.blocks[i].second;
				spares.blocks[i] = spares.blocks.back();
				spares.blocks.pop_back();
				spares.bytes -= size;
				return block;
			}
		}
	}
	return ::operator new(size);
}

void give_block(void* block, size_t size) {
	Spare_blocks& spares = spare_blocks();
	{
		const std::lock_guard<std::mutex> hold(spares.lock);
		if (spares.bytes + size <= spare_bytes_kept) {
			spares.blocks.emplace_back(size, block);
			spares.bytes += size;
			return;
		}
	}
	::operator delete(block);
}

} // namespace

namespace {
// Without branches: the searches below cannot be foretold.
constexpr auto key_less = [](const Timer_key& a, const Timer_key& b) {
	return (a.time < b.time) | ((a.time == b.time) & (a.seq < b.seq));
};

constexpr auto key_below_item = [](const Timer_key& key, const Timer_order::Item& item) {
	return (key.time < item.time) | ((key.time == item.time) & (key.seq < item.seq));
};

constexpr auto item_below_key = [](const Timer_order::Item& item, const Timer_key& key) {
	return (item.time < key.time) | ((item.time == key.time) & (item.seq < key.seq));
};

// The first of the n sorted values that the key is below (n when none),
// by halving without branches.
template <class T, class Below>
size_t first_above(const T* values, size_t n, const Timer_key& key, Below below) {
	if (n == 0) {
		return 0;
	}
	const T* base = values;
	while (n > 1) {
		const size_t half = n / 2;
		base = below(key, base[half]) ? base : base + half;
		n -= half;
	}
	return static_cast<size_t>(base - values) + (below(key, *base) ? 0 : 1);
}

// The first of the n sorted values not below the key (n when none).
template <class T, class Below>
size_t first_not_below(const T* values, size_t n, const Timer_key& key, Below below) {
	if (n == 0) {
		return 0;
	}
	const T* base = values;
	while (n > 1) {
		const size_t half = n / 2;
		base = below(base[half - 1], key) ? base + half : base;
		n -= half;
	}
	return static_cast<size_t>(base - values) + (below(*base, key) ? 1 : 0);
}

Timer_key key_of(const Timer_order::Item& item) {
	return Timer_key{item.time, item.seq};
}
} // namespace

Timer_order::Timer_order(Timer_order&& other) noexcept
    : blocks(std::move(other.blocks)), lasts(std::move(other.lasts)), spares(std::move(other.spares)) {
	other.blocks.clear();
	other.lasts.clear();
	other.spares.clear();
}

Timer_order& Timer_order::operator=(Timer_order&& other) noexcept {
	if (this != &other) {
		clear();
		for (Block* b : spares) {
			give_block(b, sizeof(Block));
		}
		blocks = std::move(other.blocks);
		lasts = std::move(other.lasts);
		spares = std::move(other.spares);
		other.blocks.clear();
		other.lasts.clear();
		other.spares.clear();
	}
	return *this;
}

Timer_order::~Timer_order() {
	for (Block* b : blocks) {
		give_block(b, sizeof(Block));
	}
	for (Block* b : spares) {
		give_block(b, sizeof(Block));
	}
}

Timer_order::Block* Timer_order::new_block() {
	Block* b;
	if (spares.empty()) {
		b = static_cast<Block*>(take_block(sizeof(Block)));
	} else {
		b = spares.back();
		spares.pop_back();
	}
	b->begin = 0;
	b->end = 0;
	return b;
}

void Timer_order::drop_block(size_t i) {
	spares.push_back(blocks[i]);
	blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
	lasts.erase(lasts.begin() + static_cast<std::ptrdiff_t>(i));
}

void Timer_order::clear() {
	for (Block* b : blocks) {
		spares.push_back(b);
	}
	blocks.clear();
	lasts.clear();
}

size_t Timer_order::block_for(const Timer_key& key, bool newest) const {
	// The newest key is above every key of its time: its time alone decides.
	const size_t i = newest ? first_above(lasts.data(), lasts.size(), key,
	                                      [](const Timer_key& k, const Timer_key& last) { return k.time < last.time; })
	                        : first_above(lasts.data(), lasts.size(), key, key_less);
	return i < blocks.size() ? i : blocks.size() - 1;
}

void Timer_order::pop_front() {
	Block* b = blocks.front();
	if (++b->begin == b->end) {
		drop_block(0);
	}
}

void Timer_order::insert(const Timer_key& key, uint32_t slot, bool newest) {
	const Item item{key.time, key.seq, slot};
	if (blocks.empty()) {
		Block* b = new_block();
		b->items[0] = item;
		b->end = 1;
		blocks.push_back(b);
		lasts.push_back(key);
		return;
	}
	size_t bi = block_for(key, newest);
	Block* b = blocks[bi];
	const Item* from = b->items + b->begin;
	const uint32_t count = b->end - b->begin;
	uint32_t pos = b->begin + static_cast<uint32_t>(
	    newest ? first_above(from, count, key, [](const Timer_key& k, const Item& item) { return k.time < item.time; })
	           : first_above(from, count, key, key_below_item));
	if (b->end - b->begin == block_items) {
		if (pos == b->end && bi + 1 == blocks.size()) {
			// Past every entry, as most new entries are: a new block, so that
			// the full one stays full.
			Block* nb = new_block();
			nb->items[0] = item;
			nb->end = 1;
			blocks.push_back(nb);
			lasts.push_back(key);
			return;
		}
		Block* nb = new_block();
		const uint32_t half = block_items / 2;
		const uint32_t cut = b->begin + half;
		std::copy(b->items + cut, b->items + b->end, nb->items);
		nb->end = b->end - cut;
		b->end = cut;
		blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(bi + 1), nb);
		lasts.insert(lasts.begin() + static_cast<std::ptrdiff_t>(bi + 1), lasts[bi]);
		lasts[bi] = key_of(b->items[b->end - 1]);
		if (pos > cut) {
			pos -= cut;
			++bi;
			b = nb;
		}
	}
	if (b->end < block_items && (b->begin == 0 || b->end - pos <= pos - b->begin)) {
		std::copy_backward(b->items + pos, b->items + b->end, b->items + b->end + 1);
		++b->end;
	} else {
		std::copy(b->items + b->begin, b->items + pos, b->items + b->begin - 1);
		--b->begin;
		--pos;
	}
	b->items[pos] = item;
	if (pos + 1 == b->end) {
		lasts[bi] = key;
	}
}

void Timer_order::erase(const Timer_key& key) {
	const size_t bi = first_not_below(lasts.data(), lasts.size(), key, key_less);
	Block* b = blocks[bi];
	auto pos = b->begin + static_cast<uint32_t>(first_not_below(b->items + b->begin, b->end - b->begin, key, item_below_key));
	if (b->end - pos <= pos - b->begin) {
		std::copy(b->items + pos + 1, b->items + b->end, b->items + pos);
		--b->end;
	} else {
		std::copy_backward(b->items + b->begin, b->items + pos, b->items + pos + 1);
		++b->begin;
	}
	const uint32_t count = b->end - b->begin;
	if (count == 0) {
		drop_block(bi);
		return;
	}
	lasts[bi] = key_of(b->items[b->end - 1]);
	if (count >= block_items / 4) {
		return;
	}
	// Blocks thinned out by removals join a neighbour, so that the blocks
	// stay few whatever was taken out.
	const auto join = [this](size_t into) {
		Block* to = blocks[into];
		const Block* from = blocks[into + 1];
		std::copy(to->items + to->begin, to->items + to->end, to->items);
		to->end -= to->begin;
		to->begin = 0;
		std::copy(from->items + from->begin, from->items + from->end, to->items + to->end);
		to->end += from->end - from->begin;
		lasts[into] = lasts[into + 1];
		drop_block(into + 1);
	};
	const auto size_of = [this](size_t i) { return blocks[i]->end - blocks[i]->begin; };
	if (bi + 1 < blocks.size() && count + size_of(bi + 1) <= block_items / 2) {
		join(bi);
	} else if (bi > 0 && count + size_of(bi - 1) <= block_items / 2) {
		join(bi - 1);
	}
}

Timer_order::Place Timer_order::upper_bound(const Timer_key& key) const {
	const size_t bi = first_above(lasts.data(), lasts.size(), key, key_less);
	if (bi == blocks.size()) {
		return end_place();
	}
	const Block* b = blocks[bi];
	const auto pos = b->begin + static_cast<uint32_t>(first_above(b->items + b->begin, b->end - b->begin, key, key_below_item));
	return Place{bi, pos};
}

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

Timer_object_table::Slot& Timer_object_table::claim(const Time_sensitive* object) {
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
					slot.object = object;
					return slot;
				}
				break;
			}
		}
	}
	grow();
	const size_t mask = capacity - 1;
	size_t i = home(object);
	while (slots[i].object != nullptr) {
		i = (i + 1) & mask;
	}
	++claimed;
	slots[i].object = object;
	return slots[i];
}

void Timer_object_table::grow() {
	// Objects without entries give their slots up here.
	Slot* const old = slots;
	const size_t old_capacity = capacity;
	size_t live = 0;
	for (size_t i = 0; i < old_capacity; i++) {
		live += old[i].first != no_timer_slot ? 1 : 0;
	}
	size_t size = 16;
	unsigned bits = 4;
	while (size < 3 * (live + 1)) {
		size *= 2;
		++bits;
	}
	slots = static_cast<Slot*>(take_block(size * sizeof(Slot)));
	std::uninitialized_fill_n(slots, size, Slot{});
	capacity = size;
	shift = 64 - bits;
	claimed = 0;
	const size_t mask = size - 1;
	for (size_t k = 0; k < old_capacity; k++) {
		const Slot& slot = old[k];
		if (slot.first == no_timer_slot) {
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
	if (slots != nullptr) {
		give_block(slots, capacity * sizeof(Slot));
	}
	slots = nullptr;
	capacity = 0;
	claimed = 0;
	shift = 64;
}

Timer_queue::Timer_queue() {
	static std::atomic<uint64_t> queues{0};
	id = ++queues;
}

uint32_t* Timer_queue::find_head(const Time_sensitive* object) {
	if (object->queue_id == id) {
		return &object->first_entry;
	}
	Timer_object_table::Slot* head = by_object.find(object);
	return head != nullptr ? &head->first : nullptr;
}

const uint32_t* Timer_queue::find_head(const Time_sensitive* object) const {
	return const_cast<Timer_queue*>(this)->find_head(object);
}

uint32_t& Timer_queue::claim_head(const Time_sensitive* object) {
	if (object->queue_id == id) {
		return object->first_entry;
	}
	// Counted already for the entry being linked: 1 means no queue holds
	// any other entry of it, so it may keep its first entry itself.
	if (object->queue_count == 1) {
		const Timer_object_table::Slot* old = by_object.find(object);
		if (old == nullptr || old->first == no_timer_slot) {
			object->queue_id = id;
			object->first_entry = no_timer_slot;
			return object->first_entry;
		}
	}
	return by_object.claim(object).first;
}

Timer_queue::~Timer_queue() {
	// Taken out first: an owned object dying here may still ask this queue
	// to remove it.
	std::vector<Timer_value*> chunks;
	chunks.swap(slot_chunks);
	const uint32_t count = slot_count;
	slot_count = 0;
	free_slots.clear();
	slot_seqs.clear();
	stale_items = 0;
	order.clear();
	by_object.clear();
	live = 0;
	release_slots(chunks, count);
}

void Timer_queue::release_slots(std::vector<Timer_value*>& chunks, uint32_t count) {
	for (uint32_t i = 0; i < count; i++) {
		chunks[i / slot_chunk][i % slot_chunk].~Timer_value();
	}
	for (Timer_value* chunk : chunks) {
		give_block(chunk, slot_chunk * sizeof(Timer_value));
	}
	chunks.clear();
}

uint32_t Timer_queue::take_slot() {
	if (!free_slots.empty()) {
		const uint32_t slot = free_slots.back();
		free_slots.pop_back();
		return slot;
	}
	if (slot_count % slot_chunk == 0) {
		slot_chunks.push_back(static_cast<Timer_value*>(take_block(slot_chunk * sizeof(Timer_value))));
	}
	const uint32_t slot = slot_count++;
	new (&slot_at(slot)) Timer_value();
	slot_seqs.push_back(0);
	return slot;
}

// An object's entries run from its slot's first one by next; the first one's
// prev names the last, so that an entry added after all others, as most are,
// is linked without a walk.
void Timer_queue::link(uint32_t slot) {
	Timer_value& value = slot_at(slot);
	uint32_t& head = claim_head(value.second.target());
	Timer_entry& entry = value.second;
	const uint32_t first = head;
	if (first == no_timer_slot) {
		head = slot;
		entry.prev_of_object = slot;
		entry.next_of_object = no_timer_slot;
		return;
	}
	const uint32_t last = slot_at(first).second.prev_of_object;
	uint32_t after = last;
	while (after != no_timer_slot && value.first < slot_at(after).first) {
		after = after == first ? no_timer_slot : slot_at(after).second.prev_of_object;
	}
	if (after == no_timer_slot) {
		entry.prev_of_object = last;
		entry.next_of_object = first;
		slot_at(first).second.prev_of_object = slot;
		head = slot;
		return;
	}
	const uint32_t before = slot_at(after).second.next_of_object;
	entry.prev_of_object = after;
	entry.next_of_object = before;
	slot_at(after).second.next_of_object = slot;
	(before != no_timer_slot ? slot_at(before).second.prev_of_object : slot_at(first).second.prev_of_object) = slot;
}

void Timer_queue::unlink(uint32_t slot) {
	Timer_entry& entry = slot_at(slot).second;
	uint32_t* head = find_head(entry.target());
	const uint32_t first = *head;
	const uint32_t next = entry.next_of_object;
	if (slot == first) {
		if (next != no_timer_slot) {
			slot_at(next).second.prev_of_object = entry.prev_of_object;
		}
		*head = next;
	} else {
		const uint32_t prev = entry.prev_of_object;
		slot_at(prev).second.next_of_object = next;
		(next != no_timer_slot ? slot_at(next).second.prev_of_object : slot_at(first).second.prev_of_object) = prev;
	}
	entry.prev_of_object = no_timer_slot;
	entry.next_of_object = no_timer_slot;
}

std::shared_ptr<Time_sensitive> Timer_queue::drop(uint32_t slot) {
	unlink(slot);
	Timer_entry& entry = slot_at(slot).second;
	std::shared_ptr<Time_sensitive> owned = std::move(entry.owned);
	entry.owned = nullptr;
	entry.object = nullptr;
	entry.udata = 0;
	entry.stamped = false;
	entry.pause_stamp = 0;
	slot_seqs[slot] = 0;
	free_slots.push_back(slot);
	--live;
	return owned;
}

std::shared_ptr<Time_sensitive> Timer_queue::take_out(uint32_t slot) {
	std::shared_ptr<Time_sensitive> owned = drop(slot);
	// Stale items cost a few bytes and a skip each; the order is made again
	// only when they far outnumber the entries left.
	if (++stale_items > 256 && stale_items > 3 * live) {
		compact();
	}
	return owned;
}

void Timer_queue::compact() {
	std::vector<Timer_order::Item> kept;
	kept.reserve(live);
	for (auto at = order.begin_place(); at != order.end_place(); order.next(at)) {
		if (!stale(order.at(at))) {
			kept.push_back(order.at(at));
		}
	}
	order.clear();
	// In order, each is the newest so far: it goes after all the others.
	for (const Timer_order::Item& item : kept) {
		order.insert(Timer_key{item.time, item.seq}, item.slot, true);
	}
	stale_items = 0;
}

void Timer_queue::insert(uint64_t time, Time_sensitive* counted, Time_sensitive* object,
                         std::shared_ptr<Time_sensitive>&& owned, uintptr_t udata) {
	++counted->queue_count;
	bool stamped = false;
	if (pause_count > 0 && !counted->run_while_paused) {
		// Counted from the pause's start, so that the delay begins when the
		// pause ends. An entry already due is due at the pause's start.
		const uint64_t now = Ticks::now_ms();
		time = saturating_add(pause_start, time > now ? time - now : 0);
		stamped = true;
	}
	const uint32_t slot = take_slot();
	Timer_value& value = slot_at(slot);
	value.first = Timer_key{time, next_seq++};
	slot_seqs[slot] = value.first.seq;
	Timer_entry& entry = value.second;
	entry.object = object;
	entry.owned = std::move(owned);
	entry.udata = udata;
	entry.stamped = stamped;
	entry.pause_stamp = stamped ? pause_start : 0;
	order.insert(value.first, slot, true);
	link(slot);
	++live;
}

void Timer_queue::add(uint64_t time, Time_sensitive* object, uintptr_t udata) {
	if (object == nullptr) {
		return;
	}
	insert(time, object, object, nullptr, udata);
}

void Timer_queue::add_owned(uint64_t time, std::shared_ptr<Time_sensitive> object, uintptr_t udata) {
	if (!object) {
		return;
	}
	Time_sensitive* counted = object.get();
	insert(time, counted, nullptr, std::move(object), udata);
}

bool Timer_queue::remove(const Time_sensitive* object) {
	const uint32_t* head = find_head(object);
	if (head == nullptr || *head == no_timer_slot) {
		return false;
	}
	const uint32_t slot = *head;
	Time_sensitive* target = slot_at(slot).second.target();
	// The entry's owner reference (and with it an owned object) goes only
	// after the queue no longer names it.
	const std::shared_ptr<Time_sensitive> owned = take_out(slot);
	--target->queue_count;
	return true;
}

int Timer_queue::remove_entry(const Time_sensitive* object, uintptr_t udata) {
	const uint32_t* head = find_head(object);
	for (uint32_t slot = head != nullptr ? *head : no_timer_slot; slot != no_timer_slot;
	     slot = slot_at(slot).second.next_of_object) {
		const Timer_entry& entry = slot_at(slot).second;
		if (entry.object == object && entry.udata == udata) {
			Time_sensitive* target = entry.object;
			const std::shared_ptr<Time_sensitive> owned = take_out(slot);
			--target->queue_count;
			return 1;
		}
	}
	return 0;
}

int Timer_queue::get_remaining(const Time_sensitive* object, uint64_t now) const {
	const uint32_t* head = find_head(object);
	if (head == nullptr || *head == no_timer_slot) {
		return -1;
	}
	const uint64_t from = pause_count > 0 ? pause_start : now;
	const uint64_t due = slot_at(*head).first.time;
	if (due <= from) {
		return 0;
	}
	const uint64_t left = due - from;
	return left > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
}

bool Timer_queue::may_run_while_paused(const Timer_entry& entry) const {
	return entry.target()->run_while_paused;
}

void Timer_queue::run(uint32_t slot, uint64_t now) {
	// The event may drop the last other reference to an owned object: the
	// object lives until its event has returned.
	Time_sensitive* plain = slot_at(slot).second.object;
	const uintptr_t udata = slot_at(slot).second.udata;
	const std::shared_ptr<Time_sensitive> keep = drop(slot);
	Time_sensitive* object = plain != nullptr ? plain : keep.get();
	--object->queue_count;
	object->on_timer(now, udata);
}

void Timer_queue::walk_due(uint64_t now, bool map_edit) {
	const Time_sensitive* avatar = map_edit ? avatar_timer() : nullptr;
	Timer_order::Place at = live_from(order.begin_place());
	while (at != order.end_place() && order.at(at).time <= now) {
		const Timer_order::Item item = order.at(at);
		const Timer_entry& entry = slot_at(item.slot).second;
		const bool runs = may_run_while_paused(entry) || (avatar != nullptr && entry.target() == avatar);
		if (!runs) {
			order.next(at);
			skip_stale(at);
			continue;
		}
		// The event may add and remove entries: go on from the key it had,
		// which skips whatever it removed.
		const Timer_key key{item.time, item.seq};
		order.erase(key);
		run(item.slot, now);
		at = live_from(order.upper_bound(key));
	}
}

void Timer_queue::activate(uint64_t now) {
	if (cheat.map_edit_mode) {
		walk_due(now, true);
		return;
	}
	if (pause_count > 0) {
		walk_due(now, false);
		return;
	}
	// The head is read again after every event, so an event that queues
	// something already due has it run in this same activation.
	while (!order.empty()) {
		const Timer_order::Item& first = order.front();
		if (stale(first)) {
			order.pop_front();
			--stale_items;
			continue;
		}
		if (first.time > now) {
			break;
		}
		const uint32_t slot = first.slot;
		order.pop_front();
		run(slot, now);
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
	for (auto at = order.begin_place(); at != order.end_place(); order.next(at)) {
		if (stale(order.at(at))) {
			continue;
		}
		const Timer_entry& entry = slot_at(order.at(at).slot).second;
		if (entry.stamped && entry.pause_stamp == start && !may_run_while_paused(entry)) {
			moved.push_back(order.at(at).slot);
		}
	}
	// Moved entries take their place among the others by their new times, so
	// that the entries that fell due during the pause still come first.
	for (const uint32_t slot : moved) {
		Timer_value& value = slot_at(slot);
		order.erase(value.first);
		unlink(slot);
		value.second.stamped = false;
		value.second.pause_stamp = 0;
		value.first.time = saturating_add(value.first.time, shift);
		order.insert(value.first, slot, false);
		link(slot);
	}
	return 0;
}

void Timer_queue::clear() {
	Timer_order old_order(std::move(order));
	std::vector<Timer_value*> chunks;
	chunks.swap(slot_chunks);
	const uint32_t count = slot_count;
	slot_count = 0;
	free_slots.clear();
	std::vector<uint64_t> seqs;
	seqs.swap(slot_seqs);
	stale_items = 0;
	by_object.clear();
	live = 0;
	for (auto at = old_order.begin_place(); at != old_order.end_place(); old_order.next(at)) {
		const uint32_t slot = old_order.at(at).slot;
		if (seqs[slot] != old_order.at(at).seq) {
			continue;
		}
		Time_sensitive* object = chunks[slot / slot_chunk][slot % slot_chunk].second.target();
		if (object->queue_id == id) {
			object->first_entry = no_timer_slot;
		}
		object->on_dequeue();
	}
	// Owned objects are released here, after every object was told.
	release_slots(chunks, count);
}

Timer_queue::const_iterator Timer_queue::insert_position(uint64_t time) const {
	return {this, live_from(order.upper_bound(Timer_key{time, std::numeric_limits<uint64_t>::max()}))};
}

bool Timer_queue_cursor::next(Time_sensitive*& object, uintptr_t& udata) {
	const Timer_order& order = queue.order;
	if (filter == nullptr) {
		const Timer_order::Place at = queue.live_from(started ? order.upper_bound(last) : order.begin_place());
		if (at == order.end_place()) {
			return false;
		}
		started = true;
		const Timer_order::Item& item = order.at(at);
		last = Timer_key{item.time, item.seq};
		const Timer_entry& entry = queue.slot_at(item.slot).second;
		object = entry.target();
		udata = entry.udata;
		return true;
	}
	const uint32_t* head = queue.find_head(filter);
	uint32_t slot = head != nullptr ? *head : no_timer_slot;
	while (slot != no_timer_slot && started && !(last < queue.slot_at(slot).first)) {
		slot = queue.slot_at(slot).second.next_of_object;
	}
	if (slot == no_timer_slot) {
		return false;
	}
	started = true;
	last = queue.slot_at(slot).first;
	const Timer_entry& entry = queue.slot_at(slot).second;
	object = entry.target();
	udata = entry.udata;
	return true;
}
