#ifndef LNTF_INPUT_WAIT_FOR_CLICK_H
#define LNTF_INPUT_WAIT_FOR_CLICK_H

#include "input/prompted_commands.h"

#include <cstdint>

class Paintable;

// The one prompt of the engine for a point on the game view or a key:
// every command that needs the player to point at something blocks here
// until the player answers. Meanwhile the pointer, the palette's cycling
// colours and drags of objects stay alive, the target keys jump the pointer
// from target to target, a Friend Mode host keeps its session served, and
// game time stands still (in a Friend Mode target prompt the game runs on
// behind it).
//
// True with the answer:
// - a left click that no drag consumed: x, y the release point in game
//   pixels, the byte at key_out 0;
// - a key, when key_out is given: its character (upper-cased with Shift) or
//   an arrow (28 left, 29 right, 30 up, 31 down) at key_out, x, y untouched;
// - Space over a Text_gump overlay or in the place-an-item prompt: x = y = -1;
// - Space on the keyboard or controller target while the target pointer
//   (shape 2) shows: x, y the centre of the target's shape.
// False, with x, y and the byte at key_out untouched (callers preset them),
// on Escape, a right click made during the wait when
// config/gameplay/mouse3rd is on, a quit, or a game-running wait that the
// game must leave (a usecode hold, a shared conversation, a world arriving).
//
// pointer_shape is shown during the wait (1000 keeps the current one) and
// the previous shape comes back after it. The overlay is painted once at the
// start. Calls nest: each restores what it found.
bool wait_for_click(int& x, int& y, int pointer_shape, char* key_out, bool drag_allowed, Paintable* overlay,
                    bool cycle_palette);

// The state of the wait in progress, saved and restored by each call:
// whether it keeps the game running instead of pausing time, and whether
// its overlay is a Text_gump (Space then answers).
extern bool game_runs_during_wait;
extern bool wait_shows_text_gump;
// Across calls: a right press came during a wait (cleared when it cancels
// one); a left press in this wait started a drag; the current drag moved
// something.
extern bool right_press_seen;
extern bool drag_started;
extern bool drag_moved;
// The object prompts' own state (a pick whose hint stays up, the place
// prompt whose target line follows the pointer) is theirs.

// Tests that feed the wait recorded events end it (as cancelled) after
// this many milliseconds of the engine clock without an event; 0, the
// default, waits for ever.
extern int wait_for_click_idle_limit_ms;
// The last wait ended without the player: the program is asked to quit, or
// the idle limit passed.
extern bool wait_for_click_gave_up;
// Called once by every wait when its first frame is shown, before any
// event is taken: what a test that plays recorded events looks at.
extern void (*wait_for_click_observer)();

// Whether a wait for a click runs (the shortcut bar leaves its clicks to
// it).
bool wait_for_click_running();

#endif
