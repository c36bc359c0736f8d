#ifndef LNTF_APP_EVENT_HANDLER_H
#define LNTF_APP_EVENT_HANDLER_H

#include <cstdint>

union SDL_Event;

// Set while the right button's press went to a gump: holding it then does
// not steer the player's actor.
extern bool right_press_on_gump;

// What the event handler remembers between events. Times are the engine
// clock's milliseconds cut to 32 bits; intervals are unsigned differences.
struct Event_handler_state {
	bool drag_active = false;   // a left press found something to drag
	bool drag_started = false;  // and the drag has moved it
	int press_x = 0;            // game point of the last left press
	int press_y = 0;
	uint32_t last_button_down_ticks = 0;
	uint32_t last_left_release_ticks = 0;  // the last release that counts for double clicks
	uint32_t last_right_release_ticks = 0; // right-button path finding
	bool minimap_hover = false;
	uint32_t minimap_hover_ticks = 0;
	bool minimap_press = false;
	bool minimap_order_press = false;
	bool touch_in_use = false;  // the last pointer input came from a finger
	int finger_count = 0;
	// The left stick as its axis events left it, -1 .. 1.
	float stick_x = 0;
	float stick_y = 0;
	// The editor's shape tools remember the tile they last painted.
	int last_edit_tile_x = -1;
	int last_edit_tile_y = -1;
};
Event_handler_state& event_handler_state();

// One polled event for the game: the controller layer, the hotkeys and the
// chat line see it first; then quit, focus, keys (gumps, then the key
// bindings), the mouse (pointer, walking with the right button and path
// finding, dragging, clicks and double clicks, names shown after a single
// click), the wheel, touch scrolling, the stick and the map editor's drops.
void handle_sdl_event(const SDL_Event& event);

#endif
