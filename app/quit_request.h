#ifndef LNTF_APP_QUIT_REQUEST_H
#define LNTF_APP_QUIT_REQUEST_H

#include <SDL3/SDL_events.h>

// A request that the program end which no wait can swallow: the system's
// end signal, SDL's quit event, or the window's close button while a menu
// or a full-screen sequence runs (in the game itself the close button
// asks first). Once made it stays: the wait that sees it ends, and so does
// every wait after it, so the program ends as from the menu's exit however
// many screens stood between.
void request_quit();
bool quit_requested();
// As a new program start: no request (tests, one process many starts).
void forget_quit_request();

// Whether the event asks the program to end: SDL's quit, or the window's
// close button. Such an event is taken as the request.
bool note_quit_event(const SDL_Event& event);

// For the waits of the intros, scenes and end screens: throws
// quit_exception (0) once the program is asked to end.
void end_wait_on_quit_request();

#endif
