#include "world/timer_queue.h"

#include "actors/actor.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "tools/cheat.h"

#include <climits>
#include <limits>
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
} // namespace

Timer_queue::~Timer_queue() {
	// Moved out first: an owned object dying here may still ask this queue
	// to remove it.
	Entries old;
	old.swap(entries);
	by_object.clear();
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
	entry.index = by_object.emplace(counted, key).first;
	entries.emplace(key, std::move(entry));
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
	const auto found = by_object.lower_bound(Object_key{object, Timer_key{}});
	if (found == by_object.end() || found->first != object) {
		return false;
	}
	// The entry (and with it an owned object) goes only after the index no
	// longer names it.
	auto node = entries.extract(found->second);
	by_object.erase(found);
	--node.mapped().target()->queue_count;
	return true;
}

int Timer_queue::remove_entry(const Time_sensitive* object, uintptr_t udata) {
	for (auto it = by_object.lower_bound(Object_key{object, Timer_key{}});
	     it != by_object.end() && it->first == object; ++it) {
		const auto entry = entries.find(it->second);
		if (entry->second.object == object && entry->second.udata == udata) {
			auto node = entries.extract(entry);
			by_object.erase(it);
			--node.mapped().object->queue_count;
			return 1;
		}
	}
	return 0;
}

int Timer_queue::get_remaining(const Time_sensitive* object, uint64_t now) const {
	const auto found = by_object.lower_bound(Object_key{object, Timer_key{}});
	if (found == by_object.end() || found->first != object) {
		return -1;
	}
	const uint64_t from = pause_count > 0 ? pause_start : now;
	const uint64_t due = found->second.time;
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
	// The event may drop the last other reference to an owned object: the
	// object lives until its event has returned.
	std::shared_ptr<Time_sensitive> keep = std::move(it->second.owned);
	Time_sensitive* object = it->second.object != nullptr ? it->second.object : keep.get();
	const uintptr_t udata = it->second.udata;
	by_object.erase(it->second.index);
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
		auto node = entries.extract(key);
		Time_sensitive* object = node.mapped().target();
		by_object.erase(node.mapped().index);
		node.mapped().stamped = false;
		node.mapped().pause_stamp = 0;
		node.key().time = saturating_add(key.time, shift);
		node.mapped().index = by_object.emplace(object, node.key()).first;
		entries.insert(std::move(node));
	}
	return 0;
}

void Timer_queue::clear() {
	Entries old;
	old.swap(entries);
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
	using Object_key = Timer_queue::Object_key;
	const auto it = started ? queue.by_object.upper_bound(Object_key{filter, last})
	                        : queue.by_object.lower_bound(Object_key{filter, Timer_key{}});
	if (it == queue.by_object.end() || it->first != filter) {
		return false;
	}
	started = true;
	last = it->second;
	const Timer_entry& entry = queue.entries.at(last);
	object = entry.target();
	udata = entry.udata;
	return true;
}
