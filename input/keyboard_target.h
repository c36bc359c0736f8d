#ifndef LNTF_INPUT_KEYBOARD_TARGET_H
#define LNTF_INPUT_KEYBOARD_TARGET_H

class Game_object;

// The names the hotkeys, the main loop and the pointer know the thing
// target by (targeting.h holds it).
Game_object* keyboard_target();
bool keyboard_target_in_gump();
// Keeps the object as the thing target without naming it.
void set_keyboard_target(Game_object* obj, bool in_gump);
// True when there was a target to forget.
bool clear_keyboard_target();
// The try-keys action on the keyboard or controller target: true when it
// took care of one. The target's own key search comes with the keyring
// commands, so no target is handled yet.
bool try_keys_on_target();

// The per-pass upkeep of the targets and of the pending container.
void update_keyboard_target();
void update_container_target();
// The walking keys begin: in combat mode the player's actor attacks the
// person target (not on a guest, whose host decides).
void attack_keyboard_target();

#endif
