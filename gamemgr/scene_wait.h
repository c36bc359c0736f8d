#ifndef LNTF_GAMEMGR_SCENE_WAIT_H
#define LNTF_GAMEMGR_SCENE_WAIT_H

#include <cstdint>

// The timed wait of the intros, menus and end screens: waits ms milliseconds
// (rotating the palette range first .. first + count - 1 every period ms when
// count is above 1) and answers 1 for Escape or a double click, 2 for
// Return, Space or keypad Enter, 0 when the time has passed. A quit, the
// window closed or the system's end signal, now or before, ends it with
// quit_exception (0).
int wait_with_input(int ms, int first, int count, int period);

// Forgets the last click and rotation and any request to quit, as a new
// program start would.
void reset_wait_with_input();

#endif
