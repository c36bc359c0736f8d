#ifndef LNTF_APP_ACTION_CALLBACKS_H
#define LNTF_APP_ACTION_CALLBACKS_H

#include <string>

class Game_object;

// What the entries of the action menus and the controller's rings do when
// chosen; the menus register these.

// The item menu's use entry: the object is used as from a gump.
void use_chosen_item(Game_object* obj);
// A controller utility entry of an item: the party's first item of the
// shape and frame (any quality) is used.
bool use_party_item_entry(int shape, int frame);
// A controller utility entry of a key action: the action runs as if its key
// had been pressed.
bool run_key_action_entry(const std::string& action);
// A controller skill entry: that button of the skill bar is selected.
bool choose_skill_entry(int entry);
// A controller row of the Avatar's bar slots: the skill goes into the slot.
void choose_avatar_bar_row(int skill, int slot);

#endif
