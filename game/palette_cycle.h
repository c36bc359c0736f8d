#ifndef LNTF_GAME_PALETTE_CYCLE_H
#define LNTF_GAME_PALETTE_CYCLE_H

#include <cstdint>

class Image_window8;

// One step of the palette's animated colour ranges (water, fire, lava),
// timed against a last step of the caller's own: the main loop keeps one in
// the game window, a modal wait its own, so that neither hurries the other.
// When more than one period (100 ms, 200 ms in a scaled window) has passed
// since last_step, the ranges turn once and last_step moves on in whole
// periods to the latest one before now, so a late call turns them only
// once. True when they turned.
bool cycle_palette_step(Image_window8* win, uint64_t& last_step, uint64_t now);

#endif
