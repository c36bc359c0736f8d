#ifndef LNTF_FRIEND_TARGET_PLAY_H
#define LNTF_FRIEND_TARGET_PLAY_H

class Game_object;

// What the player aims at: the person target, else the thing target.
Game_object* current_target();
// The pointer put on the centre of the current target's shape; false when
// there is no target to put it on.
bool move_pointer_to_target();

#endif
