#ifndef LNTF_INPUT_KEYBOARD_TARGET_H
#define LNTF_INPUT_KEYBOARD_TARGET_H

class Game_object;

// The object picked with the targeting keys or the controller, held weakly,
// and whether it lies in a gump. Target cycling comes with the targeting
// layer; until then a target is only what set_keyboard_target put there.
Game_object* keyboard_target();
bool keyboard_target_in_gump();
void set_keyboard_target(Game_object* obj, bool in_gump);
// True when there was a target to forget.
bool clear_keyboard_target();
// The try-keys action on the keyboard or controller target: true when it
// took care of one. The target's own key search comes with the targeting
// layer, so no target is handled yet.
bool try_keys_on_target();

// The per-pass upkeep of the keyboard target and of the container target;
// and, when keyboard walking begins, the attack on the current target in
// combat. Target cycling is not built yet, so there is nothing to keep up.
void update_keyboard_target();
void update_container_target();
void attack_keyboard_target();

#endif
