#ifndef LNTF_APP_DRAG_DROP_H
#define LNTF_APP_DRAG_DROP_H

#include "objs/game_object.h"

// Drops an object that lies nowhere on the map at a game-window point, as a
// drag of it would: the tile under the point for the lift given (a lift
// shows 4 pixels up and left per step). False, leaving the object where it
// was, when the point lies outside the game window or the spot is taken.
bool drop_object_at(const Game_object_shared& obj, int x, int y, int lift);

#endif
