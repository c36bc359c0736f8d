#ifndef LNTF_APP_HOTKEYS_H
#define LNTF_APP_HOTKEYS_H

#include <cstdint>
#include <string>
#include <vector>

union SDL_Event;

// The keys that sit ahead of the key bindings. So far: the lone-Ctrl
// watch (a Ctrl press with no other key or click since) and the movement
// keys W, A, S and D, which the main loop walks with while
// config/gameplay/wasd_movement is on. The targeting, party, skill-bar and
// Friend Mode keys come with the hotkeys; each key press that reaches them
// is noted in hotkey_calls().
struct Hotkey_state {
	bool ctrl_tap = false;
	uint32_t last_ctrl_release = 0;
	bool players_overlay_held = false;
};
Hotkey_state& hotkey_state();
std::vector<std::string>& hotkey_calls();

// Every event, before anything else.
void note_lone_ctrl(const SDL_Event& event, uint32_t now);
// Key events: true when a hotkey consumed it. A Shift+W, A or D goes on as
// the plain key (the event is changed).
bool handle_hotkeys(SDL_Event& event);

#endif
