#ifndef LNTF_APP_SCREENSHOTS_H
#define LNTF_APP_SCREENSHOTS_H

// Writes what the window shows as a PNG under the first free name
// "<SAVEGAME>/orvanNNN.png" (000 to 999) and prints where; unless silent the
// player is told on screen how it went.
void take_screenshot(bool silent);

struct SDL_KeyboardEvent;

// Whether a pressed key asks for a picture where the game's own key handling
// does not run (prompts, modal dialogs): Ctrl+Alt+S always, and whatever key
// the player's bindings give the screenshot (F12 by default).
bool is_screenshot_key(const SDL_KeyboardEvent& key);

#endif
