#ifndef LNTF_INPUT_WIZARD_EYE_H
#define LNTF_INPUT_WIZARD_EYE_H

#include <cstdint>

// The view roams with the player's steering, away from the Avatar, until
// the limit (ms of the engine clock) has passed or the player stops it.
// The roaming view is not built yet: the call is kept (how many, the last
// limit) and the view stays where it is.
void wizard_eye_loop(int32_t limit_ms);
int wizard_eye_calls();
int32_t wizard_eye_last_limit();

#endif
