#ifndef LNTF_APP_HOTKEYS_H
#define LNTF_APP_HOTKEYS_H

#include <cstdint>

union SDL_Event;

// The fixed keys that act before the key bindings: running, keyboard
// targets and the action menus, the skill bar, the party's inventories,
// the movement keys W, A, S and D, the Friend Mode keys and a guest's keys
// for the host's conversation. A key that acts consumes its event; every
// other goes on to the chat line, the gumps and the key bindings.
struct Hotkey_state {
	// A Ctrl key went down with no other key, click, wheel or gamepad
	// button since.
	bool ctrl_tap = false;
	// The last lone Ctrl release that counted, while one is remembered.
	bool ctrl_release_kept = false;
	uint32_t last_ctrl_release = 0;
	// Tab is held: the players overlay shows.
	bool players_overlay_held = false;
	// Friend Mode notices also appear on screen.
	bool onscreen_notices = false;
	// A guest asked its host for the companion picker, which has not shown
	// since.
	bool companion_picker_requested = false;
};
Hotkey_state& hotkey_state();

// Two lone Ctrl taps at most this far apart (ms) tell that the system
// swallows Ctrl+Space.
constexpr uint32_t lone_ctrl_window_ms = 4000;

// Every event, before anything else: the lone-Ctrl watch at now.
void note_lone_ctrl(const SDL_Event& event, uint32_t now);
// The key rules in their order: true when one consumed the event. A
// Shift+W, A or D while the movement keys walk goes on as the unshifted key
// (the event is changed).
bool handle_hotkeys(SDL_Event& event);

#endif
