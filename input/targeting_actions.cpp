#include "input/targeting_actions.h"

#include "input/targeting.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "input/item_commands.h"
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
	static std::vector<std::string> calls;
	return calls;
}

void nearby_object_action(int d) {
	cycle_person_target(d);
}

void target_action_menu() {
	note("target_action_menu");
	open_target_action_menu();
}

bool player_action_menu(bool shift, bool alt) {
	note(std::string("player_action_menu ") + (shift ? "1" : "0") + " " + (alt ? "1" : "0"));
	return false;
}

void open_party_inventory(int index) {
	note("open_party_inventory " + std::to_string(index));
	toggle_party_inventory(index);
}

void sort_top_container_gump() {
	note("sort_top_container_gump");
	sort_container_gump();
}

std::string target_action_text() {
	return {};
}

Game_object* drop_target_at(int x, int y) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return nullptr;
	}
	const Gump_handler* gumps = gwin->get_gump_handler();
	if (gumps != nullptr && gumps->find_gump_at(x, y, true) != nullptr) {
		return nullptr;
	}
	Game_object* obj = gwin->object_at_screen_point(x, y);
	if (obj == nullptr) {
		return nullptr;
	}
	if (obj->to_actor() != nullptr) {
		return obj->get_flag(Ireg_game_object::in_party) ? obj : nullptr;
	}
	return is_drop_container(obj) ? obj : nullptr;
}

// The targeting classes come with the targeting layer; until then every
// container counts as unclassified.
bool is_drop_container(const Game_object* obj) {
	if (obj == nullptr || obj == placing_item.lock().get() || obj->to_actor_const() != nullptr ||
	    obj->to_container_const() == nullptr) {
		return false;
	}
	return !obj->get_info().has_shape_flag(Shape_info::locked);
}
