#ifndef LNTF_OBJS_DIRECTIONS_H
#define LNTF_OBJS_DIRECTIONS_H

// Directions run clockwise from north (toward smaller y): 8-way 0 north,
// 1 north-east, 2 east ... 7 north-west; 4-way uses 0, 2, 4 and 6; 16-way
// 0 north, 4 east, 8 south, 12 west. Deltas are given as (dy, dx) with dy
// positive toward the north and dx positive toward the east.
enum Direction { north = 0, northeast = 1, east = 2, southeast = 3, south = 4, southwest = 5, west = 6, northwest = 7 };

// The slope rule alone, with no world wrap: a delta of (0, 0) is south.
int direction_of_delta_plain(int dy, int dx);
// The same after each delta is taken the short way round the world.
int direction_of_delta(int dy, int dx);
int direction4_of_delta(int dy, int dx);
int direction16_of_delta(int dy, int dx);
// new_dir, unless it turns the mover right round: then a side step.
int avoid_reverse_direction(int current, int new_dir);
// A tile difference as the short way round the world (3000 is -72).
int fold_world_delta(int v);

#endif
