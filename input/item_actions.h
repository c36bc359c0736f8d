#ifndef LNTF_INPUT_ITEM_ACTIONS_H
#define LNTF_INPUT_ITEM_ACTIONS_H

#include <string>

class Game_object;

// Moves every item of the container, in its order, into the controlled
// actor's backpack (the actor itself without one), until the first one that
// does not fit, which stays where it was. False without a controlled actor
// or a container, and when nothing moved; an empty container answers true.
// shown is the object whose gump shows the items; confirm_text is what the
// player is asked before taking what is not theirs, which the action hints
// show once they exist (until then nothing is asked).
bool take_all_items(Game_object* container, Game_object* shown, const std::string& confirm_text);

#endif
