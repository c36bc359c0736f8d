// Any bytes as an actor's serialised list of named values: whatever is
// applied reads back unsigned, and the list it gives serialises into a
// payload that applies to the same values.
#include "actors/actor.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {
std::map<std::string, int> values_of(const Actor& actor) {
	std::vector<std::pair<std::string, int>> list;
	actor.list_named_attributes(list);
	return {list.begin(), list.end()};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if (size > 1 << 16) {
		return 0;
	}
	auto actor = Game_object::create<Actor>(-1, 0);
	actor->load_named_values(data, static_cast<int>(size));
	const std::map<std::string, int> first = values_of(*actor);
	std::vector<unsigned char> payload;
	for (const auto& [name, value] : first) {
		if (value < 0 || value > 0xffff || name.find('\0') != std::string::npos) {
			std::abort();
		}
		payload.insert(payload.end(), name.begin(), name.end());
		payload.push_back(0);
		payload.push_back(static_cast<unsigned char>(value & 0xff));
		payload.push_back(static_cast<unsigned char>(value >> 8));
	}
	auto again = Game_object::create<Actor>(-1, 0);
	again->load_named_values(payload.data(), static_cast<int>(payload.size()));
	if (values_of(*again) != first) {
		std::abort();
	}
	return 0;
}
