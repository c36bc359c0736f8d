#ifndef LNTF_INPUT_TARGETING_ACTIONS_H
#define LNTF_INPUT_TARGETING_ACTIONS_H

#include <string>
#include <vector>

// The action-menu and inventory operations that the keys ahead of the
// bindings reach. The action menus and the container sorting come with the
// action layer; until then each of them only notes its call (name and
// arguments) in targeting_action_calls().
std::vector<std::string>& targeting_action_calls();

// The Q key: steps the person target by d (+1 or -1).
void nearby_object_action(int d);
// The action menu of the keyboard target.
void target_action_menu();
// The inventory of party member index (-1: the Avatar's own).
void open_party_inventory(int index);
// Sorts the contents of the topmost open container gump.
void sort_top_container_gump();

#endif
