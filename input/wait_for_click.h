#ifndef LNTF_INPUT_WAIT_FOR_CLICK_H
#define LNTF_INPUT_WAIT_FOR_CLICK_H

class Paintable;

// Waits for the player to click somewhere on the game area: true with the
// point in game pixels, false when the wait is cancelled (Escape, or the
// program is asked to quit) or no events can arrive. mode 2 is the plain
// wait that the world model asks for.
bool wait_for_click(int& x, int& y, int mode, Paintable* paint = nullptr);

#endif
