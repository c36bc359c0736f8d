#include "input/action_choices.h"

std::vector<Friend_menu_choice> Friend_item_menu_choices(Game_object*, Actor*) {
	return {};
}
