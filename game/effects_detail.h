#ifndef LNTF_GAME_EFFECTS_DETAIL_H
#define LNTF_GAME_EFFECTS_DETAIL_H

#include "game/gamewin.h"
#include "world/timer_queue.h"

#include <cstdint>

class Actor;
class ShapeID;

// What the effect classes share among their source files.
namespace effects_detail {
uint64_t now();
int std_delay();
void queue(Time_sensitive* obj, uint64_t when, uintptr_t udata = 0);
// Every timer entry of the object goes.
void dequeue(Time_sensitive* obj);
void set_all_dirty();
// The frame's box with its origin at (x, y), grown by before pixels to the
// left and top and after to the right and bottom, joins the dirty area.
void frame_dirty(const ShapeID& sid, int x, int y, int before, int after);
// Draws a frame as the sprite effects do.
void draw_frame(const ShapeID& sid, int x, int y);
// A friendly party member: friendly, and in the party, the Avatar or a
// listed companion.
bool friendly_party_member(const Game_object* obj);
// The larger folded axis distance and the lift difference.
int folded_distance(const Tile_pos& a, const Tile_pos& b);
} // namespace effects_detail

#endif
