#ifndef LNTF_OBJS_OBJECT_FACTORY_H
#define LNTF_OBJS_OBJECT_FACTORY_H

#include "objs/game_object.h"

class Shape_info;
class World_map;

// Makes a movable object of the class its shape asks for, placed nowhere
// yet: the first row of the factory that the shape's information matches
// wins.
Game_object_shared make_movable_object_for_info(World_map* map, const Shape_info& info, int shapenum, int framenum,
                                                int tx, int ty, int lift);
// The same with the shape's own information (the fallback for a shape
// without), at tile (0, 0) and lift 0.
Game_object_shared make_movable_object(int shapenum, int framenum);

#endif
