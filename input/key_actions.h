#ifndef LNTF_INPUT_KEY_ACTIONS_H
#define LNTF_INPUT_KEY_ACTIONS_H

#include <string>

class Game_object;

// What Space, Shift+Space and the menu key do to the current target (the
// thing target, else the person target), as the texts the target line's
// second line shows. The player action command does what these announce,
// so the two read the same conditions in the same order.

// The three action texts of one computation; empty where a key does
// nothing.
struct Key_action_texts {
	std::string space_action;
	std::string shift_action;
	std::string menu_action;
};

// The label of a key by its name ("Space", "Shift+Space", "Alt+Space",
// "Ctrl+Space", "C" or any other, which stays as it is): the keyboard's
// texts, or the buttons of the game controller while one is in use. A
// button with no label falls back to the key's name.
std::string key_label(const std::string& key_name);
// One action with its key, as the hint shows it.
std::string key_hint(const std::string& action, const std::string& key_name);
// Stores the texts and answers the Space hint, then the Shift+Space one
// when there is a second action.
std::string set_key_action_texts(Key_action_texts& out, const std::string& space, const std::string& shift,
                                 const std::string& menu);
// The actions of the current target: the hint, and the texts in out. A
// few cases answer a hint and leave out untouched, so pass an empty one.
std::string target_key_actions(Key_action_texts& out);
// The whole second line of the target hint: the place prompt's texts
// while an item is being placed, else the first carried choices with their
// keys, else the target's key actions and the hint to the menu key.
std::string target_action_text();
// The input mode changed between keyboard and controller: a shown second
// line is written again with the other labels, and the window repainted.
void refresh_target_action_text();

// The receiving object under a game point for the place-an-item prompt:
// none over a window; a party member; or a container that takes drops.
Game_object* drop_target_at(int x, int y);
// A container (not an actor, not the item being placed, of no targeting
// class) whose shape has no lock.
bool is_drop_container(const Game_object* obj);

#endif
