/*
 * Passes key operations on to the functions that carry them out. The menu, inventory and sorting
 * calls first log a line to one shared list; stepping the person target leaves no entry.
 */
#include "input/targeting_actions.h"

#include "input/targeting.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "input/item_commands.h"
#include "input/player_action.h"
#include "input/prompted_commands.h"
#include "objs/game_object.h"
#include "objs/ireg_game_object.h"
#include "shapes/shapeinf/shape_info.h"

namespace {
void note(std::string call) {
	targeting_action_calls().push_back(std::move(call));
}
} // namespace

std::vector<std::string>& targeting_action_calls() {
	// Built on the first call, so it is ready whichever code asks first.
	static std::vector<std::string> calls;
	return calls;
}

void nearby_object_action(int d) {
	cycle_person_target(d);
}

void target_action_menu() {
	note("target_action_menu");
	menu_key_action();
}

void open_party_inventory(int index) {
	note("open_party_inventory " + std::to_string(index));
	toggle_party_inventory(index);
}

void sort_top_container_gump() {
	note("sort_top_container_gump");
	sort_container_gump();
}
