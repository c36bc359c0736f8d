#ifndef LNTF_FRIEND_COMBAT_SPOTS_H
#define LNTF_FRIEND_COMBAT_SPOTS_H

class Game_object;

// The hand an item is readied in for a fight: 8 for a shield (the six
// shield shapes, or a hand item that protects and has no weapon data), 3 for
// an item with weapon data that is not food, -1 for anything else (and for
// no item).
int ready_spot_for_combat(const Game_object* item);

#endif
