// Named values of actors: the free-form name-to-number store of usecode,
// the NPC files and the stats gump.
#include "actors/named_attributes.h"

#include "actors/actor.h"

#include <algorithm>
#include <cstring>

namespace {
std::set<std::string>& names() {
	static std::set<std::string> pool;
	return pool;
}
} // namespace

const std::set<std::string>& attribute_name_pool() {
	return names();
}

const std::string* pool_attribute_name(const std::string& name) {
	return &*names().insert(name).first;
}

int Actor::named_attribute(const std::string& key) const {
	if (!named_attributes) {
		return 0;
	}
	const auto pooled = names().find(key);
	if (pooled == names().end()) {
		return 0;
	}
	const auto it = named_attributes->find(&*pooled);
	return it != named_attributes->end() ? it->second : 0;
}

void Actor::set_named_attribute(const std::string& key, int value) {
	if (!named_attributes) {
		named_attributes = std::make_unique<std::map<const std::string*, int>>();
	}
	(*named_attributes)[pool_attribute_name(key)] = value;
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
