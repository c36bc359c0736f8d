#ifndef LNTF_INPUT_ITEM_COMMANDS_H
#define LNTF_INPUT_ITEM_COMMANDS_H

#include <functional>
#include <string>
#include <vector>

class Actor;
class Game_object;
class Gump;

// The commands on items that need no drag: each tells its result on the
// hint line. Every move goes through the game window's drop_object_into,
// which turns into a request to the host on a Friend Mode guest, so none
// of these needs a guest branch of its own unless it says so.

// The actor the player acts as: the controlled actor, else the Avatar.
Actor* commanding_actor();
// The gump that shows the object (its owner's), none when no gump does.
Gump* gump_showing(const Game_object* obj);
// Still in the world or in a container: a dialog lets the world run, and
// what was chosen before it may be gone after it.
bool lies_somewhere(const Game_object* obj);

// Moves the container's items, in their order, into the commanding actor's
// backpack (the actor itself without one) until the first that does not
// go. Taking what is not the party's asks first with confirm_text (a second
// press within the hint's time takes). True when anything moved; an empty
// container answers true; no actor or no container, false.
bool take_all_items(Game_object* container, const std::string& confirm_text);

// Puts a worn item into the backpack, or readies one that is not worn,
// clearing the spots it needs into the backpack first and putting them back
// when it cannot be readied after all. gump is the one the command came
// from, used when no gump shows the item.
void ready_item(Actor* actor, Game_object* item, Gump* gump);
// Puts a chosen number of a worn stack into the backpack; false unless the
// item is worn and counts at least 2.
bool unready_part_of_stack(Actor* actor, Game_object* item, Gump* gump);

// The party members an item can be given to: the Avatar and the members in
// roster order, without the one holding it and the dead.
std::vector<Actor*> give_recipients(const Game_object* item);
// The give dialogs: the recipient is chosen from a list, then the item (a
// chosen number of it) or the items go into the recipient's backpack.
void give_item_to_party_member(Game_object* item);
void give_items_to_party_member(Game_object* item, const std::vector<Game_object*>& more);
// What follows the choice of a recipient; ask_count asks how many of a
// stack to give.
void give_item_to(Game_object* item, Actor* recipient);
void give_items_to(Game_object* item, const std::vector<Game_object*>& more, Actor* recipient);

// The party's tool for the target (by its rule) used on it; false when the
// target has no rule (or, on a guest, none that a guest may use).
bool use_party_tool_on(Game_object* target);
// A party item of the shape used on the thing target.
void use_party_item_on_target(int shape);
// A utility entry of the controller: its function when it has one, else
// its message (an id of the +1024 form; 0 an empty line).
void run_utility_entry(const std::function<void()>& action, int message_id);

// Opens or closes the actor's backpack; index -1 the first member's that is
// closed (all closed again when every one is open), 0 the Avatar's, n the
// n-th member's.
void toggle_inventory(Actor* actor);
void toggle_party_inventory(int index);
// Sorts the topmost container window that does not show an actor.
bool sort_container_gump();
// The thing target set to the item at that place among the open windows'
// items.
void target_in_container_gump(int index);
// The choices for the thing target, run when one is chosen and the target
// is still the same object.
void open_target_action_menu();
// Escape and the controller's cancel: true when the key was used.
bool cancel_target();

#endif
