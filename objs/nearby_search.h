#ifndef LNTF_OBJS_NEARBY_SEARCH_H
#define LNTF_OBJS_NEARBY_SEARCH_H

#include "objs/game_object.h"

// Game_object::search_nearby_at on a map that need not be the current one.
int search_map_at(World_map& map, Game_object_vector& vec, const Tile_pos& pos, int shape, int distance, int mask,
                  int quality = c_any_qual, int frame = c_any_framenum);

#endif
