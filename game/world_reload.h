#ifndef LNTF_GAME_WORLD_RELOAD_H
#define LNTF_GAME_WORLD_RELOAD_H

#include <cstdint>

// Advanced whenever the game window clears the live world for a reload or a
// restore: what waited across one must not place into the world it left.
uint32_t world_generation();
void advance_world_generation();

// The game window's service for the map editor: the patch's usecode read
// again over the loaded functions, when there is a patch folder. A patch
// that cannot be read whole is reported and the loaded functions stay.
void reload_patch_usecode();

#endif
