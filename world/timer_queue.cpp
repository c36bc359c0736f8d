#include "world/timer_queue.h"

#include "actors/actor.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "tools/cheat.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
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

// Nodes start on cache lines: a search down the tree then reads one line per
// node, its links and key lying together at the node's start.
constexpr size_t node_line = 64;

size_t rounded_node_size(size_t size) {
	return (size + node_line - 1) / node_line * node_line;
}
} // namespace

Timer_node_pool::~Timer_node_pool() {
	for (void* block : blocks) {
		give_block(block, block_size);
	}
}

bool Timer_node_pool::pooled(size_t size, size_t align) const {
	return align <= alignof(std::max_align_t) && size >= sizeof(Free) && rounded_node_size(size) == node_size;
}

void* Timer_node_pool::take(size_t size, size_t align) {
	if (node_size == 0 && size >= sizeof(Free)) {
		node_size = rounded_node_size(size);
	}
	if (!pooled(size, align)) {
		return ::operator new(size);
	}
	if (free_nodes == nullptr) {
		// One block size for every queue, so that spare blocks fit any.
		// A line more than the nodes need, for their alignment.
		block_size = block_nodes * node_size + node_line;
		void* block = take_block(block_size);
		blocks.push_back(block);
		auto* first = reinterpret_cast<std::byte*>((reinterpret_cast<uintptr_t>(block) + node_line - 1) &
		                                           ~static_cast<uintptr_t>(node_line - 1));
		for (size_t i = block_nodes; i-- > 0;) {
			auto* node = reinterpret_cast<Free*>(first + i * node_size);
			node->next = free_nodes;
			free_nodes = node;
		}
	}
	Free* node = free_nodes;
	free_nodes = node->next;
	return node;
}

void Timer_node_pool::give(void* node, size_t size, size_t align) {
	if (node == nullptr) {
		return;
	}
	if (!pooled(size, align)) {
		::operator delete(node);
		return;
	}
	auto* free = static_cast<Free*>(node);
	free->next = free_nodes;
	free_nodes = free;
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
		live += old[i].first != nullptr ? 1 : 0;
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
		if (slot.first == nullptr) {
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

Timer_queue::~Timer_queue() {
	// Moved out first: an owned object dying here may still ask this queue
	// to remove it.
	Entries old(std::move(entries));
	entries.clear();
	by_object.clear();
}

// An object's entries run from its slot's first one by next; the first one's
// prev names the last, so that an entry added after all others, as most are,
// is linked without a walk.
void Timer_queue::link(Timer_value& value) {
	Timer_object_table::Slot& slot = by_object.claim(value.second.target());
	Timer_entry& entry = value.second;
	Timer_value* first = slot.first;
	if (first == nullptr) {
		slot.first = &value;
		entry.prev_of_object = &value;
		entry.next_of_object = nullptr;
		return;
	}
	Timer_value* last = first->second.prev_of_object;
	Timer_value* after = last;
	while (after != nullptr && value.first < after->first) {
		after = after == first ? nullptr : after->second.prev_of_object;
	}
	if (after == nullptr) {
		entry.prev_of_object = last;
		entry.next_of_object = first;
		first->second.prev_of_object = &value;
		slot.first = &value;
		return;
	}
	Timer_value* before = after->second.next_of_object;
	entry.prev_of_object = after;
	entry.next_of_object = before;
	after->second.next_of_object = &value;
	(before != nullptr ? before->second.prev_of_object : first->second.prev_of_object) = &value;
}

void Timer_queue::unlink(Timer_value& value) {
	Timer_object_table::Slot* slot = by_object.find(value.second.target());
	Timer_entry& entry = value.second;
	Timer_value* first = slot->first;
	Timer_value* next = entry.next_of_object;
	if (&value == first) {
		if (next != nullptr) {
			next->second.prev_of_object = entry.prev_of_object;
		}
		slot->first = next;
	} else {
		Timer_value* prev = entry.prev_of_object;
		prev->second.next_of_object = next;
		(next != nullptr ? next->second.prev_of_object : first->second.prev_of_object) = prev;
	}
	entry.prev_of_object = nullptr;
	entry.next_of_object = nullptr;
}

void Timer_queue::insert(uint64_t time, Time_sensitive* counted, Timer_entry entry) {
	++counted->queue_count;
	if (pause_count > 0 && !counted->run_while_paused) {
		// Counted from the pause's start, so that the delay begins when the
		// pause ends. An entry already due is due at the pause's start.
		const uint64_t now = Ticks::now_ms();
		time = saturating_add(pause_start, time > now ? time - now : 0);
		entry.stamped = true;
		entry.pause_stamp = pause_start;
	}
	const Timer_key key{time, next_seq++};
	link(*entries.emplace(key, std::move(entry)));
}

void Timer_queue::add(uint64_t time, Time_sensitive* object, uintptr_t udata) {
	if (object == nullptr) {
		return;
	}
	Timer_entry entry;
	entry.object = object;
	entry.udata = udata;
	insert(time, object, std::move(entry));
}

void Timer_queue::add_owned(uint64_t time, std::shared_ptr<Time_sensitive> object, uintptr_t udata) {
	if (!object) {
		return;
	}
	Time_sensitive* counted = object.get();
	Timer_entry entry;
	entry.owned = std::move(object);
	entry.udata = udata;
	insert(time, counted, std::move(entry));
}

bool Timer_queue::remove(const Time_sensitive* object) {
	const Timer_object_table::Slot* slot = by_object.find(object);
	if (slot == nullptr || slot->first == nullptr) {
		return false;
	}
	const Timer_key key = slot->first->first;
	unlink(*slot->first);
	// The entry (and with it an owned object) goes only after the index no
	// longer names it.
	auto node = entries.extract(key);
	--node.mapped().target()->queue_count;
	return true;
}

int Timer_queue::remove_entry(const Time_sensitive* object, uintptr_t udata) {
	const Timer_object_table::Slot* slot = by_object.find(object);
	for (Timer_value* value = slot != nullptr ? slot->first : nullptr; value != nullptr;
	     value = value->second.next_of_object) {
		if (value->second.object == object && value->second.udata == udata) {
			const Timer_key key = value->first;
			unlink(*value);
			auto node = entries.extract(key);
			--node.mapped().object->queue_count;
			return 1;
		}
	}
	return 0;
}

int Timer_queue::get_remaining(const Time_sensitive* object, uint64_t now) const {
	const Timer_object_table::Slot* slot = by_object.find(object);
	if (slot == nullptr || slot->first == nullptr) {
		return -1;
	}
	const uint64_t from = pause_count > 0 ? pause_start : now;
	const uint64_t due = slot->first->first.time;
	if (due <= from) {
		return 0;
	}
	const uint64_t left = due - from;
	return left > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(left);
}

bool Timer_queue::may_run_while_paused(const Timer_entry& entry) const {
	return entry.target()->run_while_paused;
}

void Timer_queue::run(Entries::iterator it, uint64_t now) {
	unlink(*it);
	// The event may drop the last other reference to an owned object: the
	// object lives until its event has returned.
	std::shared_ptr<Time_sensitive> keep = std::move(it->second.owned);
	Time_sensitive* object = it->second.object != nullptr ? it->second.object : keep.get();
	const uintptr_t udata = it->second.udata;
	entries.erase(it);
	--object->queue_count;
	object->on_timer(now, udata);
}

void Timer_queue::walk_due(uint64_t now, bool map_edit) {
	const Time_sensitive* avatar = map_edit ? avatar_timer() : nullptr;
	auto it = entries.begin();
	while (it != entries.end() && it->first.time <= now) {
		const Timer_entry& entry = it->second;
		const bool runs = may_run_while_paused(entry) || (avatar != nullptr && entry.target() == avatar);
		if (!runs) {
			++it;
			continue;
		}
		// The event may add and remove entries: go on from the key it had,
		// which skips whatever it removed.
		const Timer_key key = it->first;
		run(it, now);
		it = entries.upper_bound(key);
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
	while (!entries.empty() && entries.begin()->first.time <= now) {
		run(entries.begin(), now);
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
	std::vector<Timer_key> moved;
	for (const auto& [key, entry] : entries) {
		if (entry.stamped && entry.pause_stamp == start && !may_run_while_paused(entry)) {
			moved.push_back(key);
		}
	}
	// Moved entries take their place among the others by their new times, so
	// that the entries that fell due during the pause still come first.
	for (const Timer_key& key : moved) {
		const auto at = entries.find(key);
		unlink(*at);
		auto node = entries.extract(at);
		node.mapped().stamped = false;
		node.mapped().pause_stamp = 0;
		node.key().time = saturating_add(key.time, shift);
		link(*entries.insert(std::move(node)));
	}
	return 0;
}

void Timer_queue::clear() {
	Entries old(std::move(entries));
	entries.clear();
	by_object.clear();
	for (const auto& [key, entry] : old) {
		entry.target()->on_dequeue();
	}
	// Owned objects are released here, after every object was told.
}

Timer_queue::const_iterator Timer_queue::insert_position(uint64_t time) const {
	return entries.upper_bound(Timer_key{time, std::numeric_limits<uint64_t>::max()});
}

bool Timer_queue_cursor::next(Time_sensitive*& object, uintptr_t& udata) {
	if (filter == nullptr) {
		const auto it = started ? queue.entries.upper_bound(last) : queue.entries.begin();
		if (it == queue.entries.end()) {
			return false;
		}
		started = true;
		last = it->first;
		object = it->second.target();
		udata = it->second.udata;
		return true;
	}
	const Timer_object_table::Slot* slot = queue.by_object.find(filter);
	const Timer_value* value = slot != nullptr ? slot->first : nullptr;
	while (value != nullptr && started && !(last < value->first)) {
		value = value->second.next_of_object;
	}
	if (value == nullptr) {
		return false;
	}
	started = true;
	last = value->first;
	const Timer_entry& entry = value->second;
	object = entry.target();
	udata = entry.udata;
	return true;
}
