#ifndef LNTF_OBJS_OBJECT_FACTORY_H
#define LNTF_OBJS_OBJECT_FACTORY_H

#include "objs/game_object.h"

class Shape_info;
class World_map;

// The movable object of the class its shape asks for (first matching rule
// wins), at (tx, ty) of a chunk and that lift, in no chunk yet.
Game_object_shared make_movable_object_for_info(World_map* map, const Shape_info& info, int shape, int frame, int tx,
                                                int ty, int lift);
// The same with the shape's own information, at tile (0, 0), lift 0.
Game_object_shared make_movable_object(int shape, int frame);
// A fixed object of the IFIX files for the shape, at tile (0, 0), lift 0
// unless a chunk tile and lift are given.
Game_object_shared make_fixed_object(int shape, int frame, int tx = 0, int ty = 0, int lift = 0);

#endif
