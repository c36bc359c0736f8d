#ifndef LNTF_APP_EVENT_HANDLER_H
#define LNTF_APP_EVENT_HANDLER_H

union SDL_Event;

// Set while the right button's press went to a gump: holding it then does
// not steer the player's actor.
extern bool right_press_on_gump;

// One polled event for the game: a quit request ends the program, motion
// moves the pointer, the window's focus pauses and resumes play (outside
// Friend Mode, where the others play on).
void handle_sdl_event(const SDL_Event& event);

#endif
