#include "actors/actor.h"
#include "actors/npc_timers.h"

#include <algorithm>
#include <cstring>

// The flags an actor's timers end: setting one starts its timer. The rules
// that refuse a flag, and the side effects beyond the timers, come with the
// actors' combat and conditions.
void Actor::set_flag(int flag) {
	Npc_timer_set& timers_of = get_timers();
	switch (flag) {
	case invisible:
		timers_of.start_invisibility();
		break;
	case asleep:
		timers_of.start_sleep();
		break;
	case charmed:
	case cursed:
	case paralyzed:
	case boosted:
		timers_of.start_flag_timer(flag);
		break;
	case poisoned:
		timers_of.start_poison();
		break;
	case protection:
		timers_of.start_protection();
		break;
	default:
		break;
	}
	Container_game_object::set_flag(flag);
	refresh_avatar_shape();
}

void Actor::clear_flag(int flag) {
	Container_game_object::clear_flag(flag);
	refresh_avatar_shape();
}

void Actor::load_named_values(const unsigned char* data, int len) {
	if (data == nullptr || len <= 0) {
		return;
	}
	const size_t size = static_cast<size_t>(len);
	size_t pos = 0;
	while (pos < size) {
		const void* nul = std::memchr(data + pos, 0, size - pos);
		if (nul == nullptr) {
			return;
		}
		const size_t end = static_cast<size_t>(static_cast<const unsigned char*>(nul) - data);
		if (size - end - 1 < 2) {
			return;
		}
		const std::string key(reinterpret_cast<const char*>(data + pos), end - pos);
		const int value = data[end + 1] | (data[end + 2] << 8);
		set_named_attribute(key, value);
		pos = end + 3;
	}
}

void Actor::list_named_attributes(std::vector<std::pair<std::string, int>>& list) const {
	list.clear();
	if (!named_attributes) {
		return;
	}
	for (const auto& [key, value] : *named_attributes) {
		list.emplace_back(*key, value);
	}
	// The map is ordered by where the pooled names live; by name the saved
	// list is the same from one save to the next.
	std::sort(list.begin(), list.end());
}
