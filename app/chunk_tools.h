#ifndef LNTF_APP_CHUNK_TOOLS_H
#define LNTF_APP_CHUNK_TOOLS_H

// Painting and selecting whole chunks with the mouse in map-edit mode:
// tool 2 paints the chunk pattern the map editor chose onto the chunk under
// the pointer, tool 4 selects chunks (or deselects them with Ctrl). During
// a drag each chunk is handled once, when the pointer enters it. Points are
// window coordinates.

// Gives the chunk under the point the pattern (map-edit mode is switched
// on first when it is off). False, with a line on standard output, when
// map-edit mode stays off (cheats disabled) or the game has no such
// pattern.
bool set_chunk_at_point(int pattern, int x, int y);
// The painting step of a press (only_new false) or of a drag motion.
void drag_paint_chunk(float x, float y, bool only_new);
// The selection step; deselect takes a selected chunk out instead.
void drag_select_chunk(float x, float y, bool only_new, bool deselect);
// The chunk (column, row) under a game point: the tile wrapped into the
// world, then divided.
void chunk_at_game_point(int gx, int gy, int& cx, int& cy);
// A new drag forgets the chunks of the last one.
void reset_chunk_drag();

#endif
