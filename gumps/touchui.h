#ifndef LNTF_GUMPS_TOUCHUI_H
#define LNTF_GUMPS_TOUCHUI_H

#include <cstdint>

struct SDL_Window;

// The interface of a touch front end: told when gumps cover the game and
// when they are gone, and able to feed typed text into the game. This build
// installs none, so every call through touchui is skipped.
class TouchUI {
public:
	// Registers the event type that carries pushed text.
	TouchUI();
	virtual ~TouchUI() = default;
	TouchUI(const TouchUI&) = delete;
	TouchUI& operator=(const TouchUI&) = delete;

	virtual void gumps_closed() = 0;
	virtual void gump_opened() = 0;
	virtual void modal_ended() = 0;
	virtual void prompt_for_name(const char* name) = 0;
	virtual void show_game_controls() = 0;
	virtual void hide_game_controls() = 0;
	virtual void show_button_controls() = 0;
	virtual void hide_button_controls() = 0;
	// The input options were applied; the d-pad may have moved.
	virtual void input_settings_changed() {}

	// Pushes the text as an event of the text event type (code 1, data1 a
	// heap copy that the receiver frees with SDL_free); nothing for null.
	static void push_text(const char* text);
	// -1 until a front end registers it.
	static uint32_t get_event_type() { return event_type; }

private:
	static inline uint32_t event_type = static_cast<uint32_t>(-1);
};

// The installed touch front end, or null.
extern TouchUI* touchui;

// How many fingers are down on the touch device (SDL's own count unless a
// test installs another).
using Touch_finger_counter = int (*)(uint64_t touch_id);
extern Touch_finger_counter touch_finger_count;

// Text input without autocorrection or capitalisation.
bool start_text_input(SDL_Window* window);
// Tells SDL where text is typed: the corners are game-buffer points.
bool set_text_input_area(SDL_Window* window, int x1, int y1, int x2, int y2);

#endif
