#ifndef LNTF_APP_WIZARD_EYE_H
#define LNTF_APP_WIZARD_EYE_H

// The wizard-eye view for duration_ms: the player looks about the world
// from afar, the party standing still, the view framed by its sprite and
// blacked out beyond the central 320 x 200. The pointer is an arrow away
// from the centre; the right button (or a finger) scrolls one tile at a
// time. Game time runs. Ends on Escape or when the time is up, with the
// view back on the Avatar. A modal loop of its own: no main-loop pass runs
// meanwhile, and every event but the pointer's motion, fingers and Escape
// is dropped.
void wizard_eye_loop(int duration_ms);

#include <cstdint>
// The view's time for a usecode's count of 1.5 standard delays each. A
// count below 0 is no time, and one above what a usecode immediate can say
// (16 bits) is held there; the delay is held to the longest a frame rate of
// 1 gives. The loop holds its length to the same bounds.
constexpr int wizard_eye_most_units = 0x7fff;
constexpr int wizard_eye_longest_delay = 1000;
int32_t wizard_eye_limit_ms(int units, int std_delay);

#endif
