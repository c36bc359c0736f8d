#include "input/targeting_actions.h"

#include "input/targeting.h"

namespace {
void note(std::string call) {
	targeting_action_calls().push_back(std::move(call));
}
} // namespace

std::vector<std::string>& targeting_action_calls() {
	static std::vector<std::string> calls;
	return calls;
}

void nearby_object_action(int d) {
	cycle_person_target(d);
}

void target_action_menu() {
	note("target_action_menu");
}

bool player_action_menu(bool shift, bool alt) {
	note(std::string("player_action_menu ") + (shift ? "1" : "0") + " " + (alt ? "1" : "0"));
	return false;
}

void open_party_inventory(int index) {
	note("open_party_inventory " + std::to_string(index));
}

void sort_top_container_gump() {
	note("sort_top_container_gump");
}

std::string target_action_text() {
	return {};
}
