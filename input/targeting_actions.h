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
// The action menu of the object under the pointer or the target; true when
// it acted. No menu opens yet, so it never acts.
bool player_action_menu(bool shift, bool alt);
// The inventory of party member index (-1: the Avatar's own).
void open_party_inventory(int index);
// Sorts the contents of the topmost open container gump.
void sort_top_container_gump();

// What Space, Shift+Space and the menu key do to the current target, for
// the hint line's second line. The key actions are not built yet, so there
// is nothing to say.
std::string target_action_text();

// The receiving object under a game point for the place-an-item prompt:
// none over a window; a party member; or a container that takes drops.
class Game_object;
Game_object* drop_target_at(int x, int y);
// A container (not an actor, not the item being placed, of no targeting
// class) whose shape has no lock.
bool is_drop_container(const Game_object* obj);

#endif
