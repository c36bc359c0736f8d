#ifndef LNTF_INPUT_GAME_CONTROLLER_H
#define LNTF_INPUT_GAME_CONTROLLER_H

#include "input/controller_bindings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

union SDL_Event;
struct SDL_Gamepad;
struct SDL_Window;

// What every loop of the program hands to the controller layer while it is
// set up: the tick once a pass, and each event before its own handling (mode
// 0 in the click-wait loop, 1 in dialogs, menus and text entry), which may be
// rewritten in place into the key the loop understands. Null before
// open_attached_controllers and after close_controllers.
using Controller_tick_hook = void (*)();
using Controller_event_hook = void (*)(SDL_Event& event, int mode);
extern Controller_tick_hook controller_tick_hook;
extern Controller_event_hook controller_event_hook;

// The device id every event the controller layer pushes carries, so that
// the handlers know the program's own events from a real keyboard's or
// mouse's.
constexpr uint32_t controller_event_which = 31440;

// Runs a bound action (down, then up); the input mode's listener; the key
// hook of the open windows (true when it used the key).
using Controller_dispatch_hook = std::function<void(const Controller_binding& binding, bool down)>;
using Controller_input_mode_hook = std::function<void()>;
using Controller_gump_key_hook = std::function<bool(int keycode, bool down)>;

// The controller layer's one record.
struct Controller_state {
	// Settings.
	bool enabled = true;
	bool swap_south_east = false;
	int pointer_speed = 100;  // percent, 10..400
	int pointer_hide_ms = 5000; // at least 500
	Controller_bindings bindings;
	Controller_bindings hold_bindings;

	// Per SDL button: held since press_time, and whether its hold binding
	// already ran.
	std::array<bool, controller_button_count> held{};
	std::array<bool, controller_button_count> hold_fired{};
	std::array<uint64_t, controller_button_count> press_time{};

	// Joystick ids in the order they were opened; the first one plays.
	std::vector<uint32_t> open_pads;
	bool closed = false;

	Controller_dispatch_hook dispatch_hook;
	Controller_input_mode_hook input_mode_hook;
	Controller_gump_key_hook gump_key_hook;

	// Input mode and the stick-driven pointer (window pixels).
	bool active = false;
	bool pointer_awake = false;
	bool recentre_on_wake = true;
	float pointer_x = 0;
	float pointer_y = 0;
	float last_mouse_x = -1;
	float last_mouse_y = -1;
	uint64_t last_tick = 0;
	uint64_t pointer_activity_time = 0;
	// Per trigger (left, right): 0 released, 1 held as a modifier, 2 a
	// mouse button, 3 an ordinary bound action.
	std::array<int, 2> trigger_state{};

	// Modal loops: the left stick's last d-pad direction (x, y) and the
	// key that repeats while its source is held.
	std::array<int, 2> stick_dir{};
	int repeat_key = 0;
	uint16_t repeat_mod = 0;
	int repeat_button = -1;
	bool repeat_from_stick = false;
	uint64_t repeat_due = 0;
};
Controller_state& controller_state();

// Start-up and shutdown.
// Before SDL starts: Steam controllers through HIDAPI.
void set_controller_hints();
// The settings, every gamepad already attached, then the two hooks.
void open_attached_controllers();
void set_controller_button_hooks(Controller_dispatch_hook dispatch, Controller_input_mode_hook input_mode);
void set_controller_gump_key_hook(Controller_gump_key_hook hook);
// Empties the hooks, turns the layer off for good and closes every pad.
void close_controllers();
// The four settings (clamped) and both binding tables from the
// configuration; then the pointer's hiding follows.
void load_controller_settings();

// Hot plug, by joystick id. The event watch calls them for gamepads added
// and removed; it always lets the event through.
void attach_controller(uint32_t joystick_id);
void detach_controller(uint32_t joystick_id);
bool controller_device_watch(void* userdata, SDL_Event* event);

// The main event handler's first look at an event: true when the controller
// layer consumed it.
bool controller_handle_event(const SDL_Event& event);
// Modal loops: gamepad input becomes key presses (see controller_event_hook).
void handle_controller_event_modal(SDL_Event& event, int mode);
// Once a pass of every loop: the mouse watch, key repeats, the triggers and
// the right stick's pointer.
void controller_tick();
// Once a main-loop pass: the hold bindings of buttons held long enough.
void poll_controller();

// Queries.
// The pad that plays, when one is open and SDL still knows it.
SDL_Gamepad* playing_controller();
bool is_playing_controller(uint32_t joystick_id);
bool controller_in_use();
// The stick pointer in window pixels; true while it is shown.
bool controller_pointer_position(float& x, float& y);
bool controller_pointer_awake();
// Moves the stick pointer there and wakes it.
void warp_pointer(float x, float y);
// No playing pad, or its left stick within 8191 of the centre on both axes.
bool left_stick_centered();
bool is_controller_action_held(int action);
bool controller_shift_held();
bool controller_alt_held();

// Commands.
void set_controller_active(bool on);
void sleep_controller_pointer();
void update_pointer_hiding();
void move_controller_pointer(SDL_Window* window, float x, float y);
// A synthetic mouse button (1 left, 3 right) at the stick pointer.
void push_pointer_click(int button, bool down);
void trigger_changed(int trigger, bool down);

// The per-pass hints of the controller (the focused spellbook's).
void update_controller_hints();

// The on-screen prompt of the controller (an empty text hides it), centred
// at a window point, shown as the window note. controller_prompt answers
// the prompt last asked for.
struct Controller_prompt {
	std::string text;
	int x = 0;
	int y = 0;
};
void show_controller_prompt(const std::string& text, int x, int y);
const Controller_prompt& controller_prompt();

// Set while the controller is the device in use (the save dialog's and the
// skill bar's flag too); cleared when the keyboard or the mouse takes over.
// Small mouse-only buttons hide meanwhile.
extern bool controller_drives_pointer;

#endif
