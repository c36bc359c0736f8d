#ifndef LNTF_GAMEMGR_SCENE_WAIT_H
#define LNTF_GAMEMGR_SCENE_WAIT_H

#include <cstdint>

// The timed wait of the intros, menus and end screens: waits ms milliseconds
// (rotating the palette range first .. first + count - 1 every period ms when
// count is above 1) and answers 1 for Escape or a double click, 2 for
// Return, Space or keypad Enter, 0 when the time has passed.
int wait_with_input(int ms, int first, int count, int period);

// Forgets the last click and rotation, as a new program start would.
void reset_wait_with_input();

#endif
