#ifndef LNTF_APP_MAIN_LOOP_H
#define LNTF_APP_MAIN_LOOP_H

#include <cstdint>

class Actor;

// The engine clock's milliseconds at the start of the current main-loop pass,
// for code that must agree on one "now" throughout a pass.
extern uint32_t main_loop_ticks;

// One pass of the main loop; a full pass also paces itself and polls events.
// It ends the program by setting quit_state.
void main_loop_pass(bool full);

// Keeps the game running (timed events and painting) until the actor's
// current action changes or limit_ms pass. A clock that stands still (a
// test's) ends the wait after one pass, since nothing could move any more.
void run_until_action_done(Actor* actor, int limit_ms);

#endif
