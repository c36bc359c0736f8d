/*
 * Turns gamepad input into bound actions, key presses and mouse events, with everything shared
 * kept in the one record from controller_state(). In the main loop controller_handle_event sends
 * buttons to main_loop_button, and poll_controller fires the hold bindings. In modal loops
 * handle_controller_event_modal rewrites the event itself into a key. controller_tick serves both
 * kinds of loop: it polls the pad for key repeats, triggers and the right stick, which raise no
 * action as events here. The pad at the front of open_pads is the one that plays; later ones wait
 * until it is detached.
 */
#include "input/game_controller.h"

#include "app/pointer_cursor.h"
#include "conf/config_store.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "input/hint_line.h"
#include "input/ring_menu.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

Controller_tick_hook controller_tick_hook = nullptr;
Controller_event_hook controller_event_hook = nullptr;
bool controller_drives_pointer = false;

namespace {
// How far the left stick must lean to count: for the walk and the input
// mode, and in the dialogs, where it becomes a d-pad with a band between
// the two edges so that a wobble does not press twice.
constexpr int stick_rest = 8191;
constexpr int stick_press = 19660;
constexpr int stick_release = 9829;
constexpr int stick_repeat_hold = 9830;
constexpr float right_stick_dead_zone = 0.15f;
// A trigger between these two values keeps the state it had: at 0.4 a pressed one stays pressed
// and a released one stays released, so a finger resting near the edge does not click repeatedly.
constexpr float trigger_press = 0.5f;
constexpr float trigger_release = 0.35f;
constexpr uint64_t hold_ms = 350;
constexpr uint64_t repeat_first_ms = 400;
constexpr uint64_t repeat_next_ms = 120;
// Caps the time one tick may count for, so that after a stall of two seconds the pointer moves as
// if 50 ms had passed instead of leaping across the window.
constexpr uint64_t max_tick_step_ms = 50;
// Pixels on either axis between two ticks that are not yet taken as a hand on the mouse: a change
// of 2 is ignored, while 3 gives the pointer back to the mouse.
constexpr int mouse_nudge = 2;

uint64_t now_ms() {
	return Ticks::now_ms();
}

// SDL stamps its events in nanoseconds, hence the factor of a million.
uint64_t event_timestamp() {
	return Ticks::now_ms() * 1000000;
}

SDL_Window* game_sdl_window() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->get_win() == nullptr) {
		return nullptr;
	}
	return gwin->get_win()->get_window();
}

bool target_pointer_shown() {
	const Pointer_cursor* pointer = Pointer_cursor::current();
	return pointer != nullptr && pointer->get_shape() == Pointer_cursor::target_shape;
}

bool has_pad(const std::vector<uint32_t>& pads, uint32_t id) {
	return std::find(pads.begin(), pads.end(), id) != pads.end();
}

// Maps a physical button to the binding slot it plays. With the swap on, 1 - button exchanges 0
// and 1 and leaves the rest alone. The binding tables are read by slot, but held, hold_fired and
// press_time go by the physical button, so the two indexes must not be mixed.
int slot_for(int button) {
	if (controller_state().swap_south_east && (button == 0 || button == 1)) {
		return 1 - button;
	}
	return button;
}

// Does nothing while no hook is set, as after close_controllers; calling an empty std::function
// would throw.
void dispatch(const Controller_binding& binding, bool down) {
	if (const Controller_dispatch_hook& hook = controller_state().dispatch_hook) {
		hook(binding, down);
	}
}

// The arrow key of a d-pad button; 0 for any other button.
SDL_Keycode dpad_key(int button) {
	static constexpr SDL_Keycode arrows[] = {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT};
	// SDL numbers the d-pad buttons in a row as up, down, left, right, and the table has to keep
	// that order: left is 2 past up and so gives SDLK_LEFT.
	const int i = button - SDL_GAMEPAD_BUTTON_DPAD_UP;
	return i >= 0 && i < 4 ? arrows[i] : 0;
}

// The key a button is to the open windows' key hook; 0 for none.
int gump_key_for(int button) {
	if (controller_state().swap_south_east && (button == 0 || button == 1)) {
		return button == 0 ? SDLK_ESCAPE : SDLK_SPACE;
	}
	switch (button) {
	case SDL_GAMEPAD_BUTTON_SOUTH:
		return SDLK_SPACE;
	case SDL_GAMEPAD_BUTTON_EAST:
		return SDLK_ESCAPE;
	case SDL_GAMEPAD_BUTTON_LEFT_SHOULDER:
		return SDLK_PAGEUP;
	case SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER:
		return SDLK_PAGEDOWN;
	default:
		return dpad_key(button);
	}
}

// The mouse buttons the triggers hold down while they act as mouse buttons.
SDL_MouseButtonFlags held_trigger_buttons() {
	const Controller_state& s = controller_state();
	SDL_MouseButtonFlags mask = 0;
	for (int i = 0; i < 2; ++i) {
		if (s.trigger_state[static_cast<size_t>(i)] == 2) {
			// trigger_changed enters state 2 only for a SHIFT or ALT binding, so what is not SHIFT
			// here counts as ALT and holds the right button.
			const bool left = s.bindings[static_cast<size_t>(left_trigger_slot + i)].action == Controller_action::SHIFT;
			mask |= left ? SDL_BUTTON_LMASK : SDL_BUTTON_RMASK;
		}
	}
	return mask;
}

// True while a trigger holds a mouse button down. The pointer must not go to sleep during that
// time, and each move of it has to be reported as a mouse motion.
bool trigger_drags() {
	const Controller_state& s = controller_state();
	return s.trigger_state[0] == 2 || s.trigger_state[1] == 2;
}

void push_key(SDL_Keycode key, SDL_Keymod mod) {
	SDL_Event event{};
	event.type = SDL_EVENT_KEY_DOWN;
	event.key.timestamp = event_timestamp();
	SDL_Window* window = game_sdl_window();
	event.key.windowID = window != nullptr ? SDL_GetWindowID(window) : 0;
	// The marker keeps this key from counting as real typing: the modal handler would otherwise
	// switch the controller off as the active device. If the key reaches controller_handle_event
	// instead, it is swallowed there.
	event.key.which = controller_event_which;
	event.key.key = key;
	event.key.scancode = SDL_GetScancodeFromKey(key, nullptr);
	event.key.mod = mod;
	event.key.down = true;
	event.key.repeat = false;
	SDL_PushEvent(&event);
}

// The source of the repeating key still held: its button, or the left
// stick leaning that way.
bool repeat_source_held(SDL_Gamepad* pad) {
	const Controller_state& s = controller_state();
	if (!s.repeat_from_stick) {
		return s.repeat_button >= 0 &&
		       SDL_GetGamepadButton(pad, static_cast<SDL_GamepadButton>(s.repeat_button));
	}
	const bool horizontal = s.repeat_button == SDL_GAMEPAD_BUTTON_DPAD_LEFT ||
	                        s.repeat_button == SDL_GAMEPAD_BUTTON_DPAD_RIGHT;
	const int value = SDL_GetGamepadAxis(pad, horizontal ? SDL_GAMEPAD_AXIS_LEFTX : SDL_GAMEPAD_AXIS_LEFTY);
	// SDL's stick axes grow to the right and downwards, so these two directions need a value above
	// 9830, and left and up one below -9830.
	const bool positive = s.repeat_button == SDL_GAMEPAD_BUTTON_DPAD_DOWN ||
	                      s.repeat_button == SDL_GAMEPAD_BUTTON_DPAD_RIGHT;
	return positive ? value > stick_repeat_hold : value < -stick_repeat_hold;
}

// Sends the next repeat once it is due. A key pressed at 1000 ms is repeated at about 1400, then
// 1520 and 1640, for as long as its source is held.
void run_key_repeat(SDL_Gamepad* pad, uint64_t now) {
	Controller_state& s = controller_state();
	if (s.repeat_key == 0 || now < s.repeat_due) {
		return;
	}
	// The pad is asked directly, because a release can pass without modal_button seeing it, and
	// the key would then repeat for good.
	if (!repeat_source_held(pad)) {
		s.repeat_key = 0;
		return;
	}
	push_key(s.repeat_key, static_cast<SDL_Keymod>(s.repeat_mod));
	// Counted from now and not from the old due time, so a slow pass does not lead to a burst of
	// overdue repeats.
	s.repeat_due = now + repeat_next_ms;
}

void watch_triggers(SDL_Gamepad* pad) {
	const SDL_GamepadAxis axes[] = {SDL_GAMEPAD_AXIS_LEFT_TRIGGER, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER};
	for (int i = 0; i < 2; ++i) {
		const int state = controller_state().trigger_state[static_cast<size_t>(i)];
		const float value = SDL_GetGamepadAxis(pad, axes[i]) / 32767.0f;
		// Which threshold applies depends on the recorded state: a released trigger has to pass
		// 0.5 to press, a held one has to fall to 0.35 or below to let go.
		const bool pressed = value > (state != 0 ? trigger_release : trigger_press);
		if (pressed != (state != 0)) {
			trigger_changed(i, pressed);
		}
	}
}

void steer_pointer(SDL_Gamepad* pad, SDL_Window* window, uint64_t now, float dt, float mouse_x, float mouse_y) {
	Controller_state& s = controller_state();
	const float x = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHTX) / 32767.0f;
	const float y = SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_RIGHTY) / 32767.0f;
	const float m = std::sqrt(x * x + y * y);
	// The dead zone is measured on the length of the lean, so it is a circle and diagonals are
	// treated like straight pushes. Inside it the pointer stays put and falls asleep after
	// pointer_hide_ms without use, unless a trigger is dragging.
	if (m <= right_stick_dead_zone) {
		if (s.pointer_awake && now - s.pointer_activity_time > static_cast<uint64_t>(s.pointer_hide_ms) &&
		    !trigger_drags()) {
			s.pointer_awake = false;
			s.recentre_on_wake = true;
			update_pointer_hiding();
		}
		return;
	}
	set_controller_active(true);
	s.pointer_activity_time = now;
	int w = 0;
	int h = 0;
	SDL_GetWindowSize(window, &w, &h);
	if (!s.pointer_awake) {
		s.pointer_awake = true;
		// A waking pointer starts in the middle of the window, unless a target is being picked or
		// the real mouse has moved since it fell asleep; then it goes on from where the mouse is.
		if (target_pointer_shown() || !s.recentre_on_wake) {
			s.pointer_x = mouse_x;
			s.pointer_y = mouse_y;
		} else {
			move_controller_pointer(window, w * 0.5f, h * 0.5f);
		}
		s.recentre_on_wake = false;
		update_pointer_hiding();
	}
	// Rescales the lean beyond the dead zone to 0..1, with the upper limit needed because a
	// diagonal can be longer than 1. Squaring it below gives fine control near the centre: a lean
	// of 0.575 gives t = 0.5, a quarter of full speed, which in a window 1000 wide at speed 100
	// and a 16 ms tick is 4 pixels.
	const float t = std::min((m - right_stick_dead_zone) / (1.0f - right_stick_dead_zone), 1.0f);
	const float step = static_cast<float>(w) * t * t * (static_cast<float>(s.pointer_speed) / 100.0f) * dt;
	// The step is zero on the very first tick, which has no elapsed time yet.
	if (step > 0) {
		move_controller_pointer(window, s.pointer_x + x / m * step, s.pointer_y + y / m * step);
	}
}

// A d-pad button (or the left stick read as one) in a modal loop: the key
// it stands for, with Shift when it needs it; 0 for a button without one.
SDL_Keycode modal_key_for(int button, int mode, SDL_Keymod& mod) {
	// Cleared first, since just one case below sets a modifier: the left shoulder in mode 0 with
	// no target pointer shown.
	mod = SDL_KMOD_NONE;
	const int b = slot_for(button);
	switch (b) {
	case SDL_GAMEPAD_BUTTON_SOUTH:
		return mode == 0 ? SDLK_SPACE : SDLK_RETURN;
	case SDL_GAMEPAD_BUTTON_EAST:
	case SDL_GAMEPAD_BUTTON_START:
		return SDLK_ESCAPE;
	case SDL_GAMEPAD_BUTTON_LEFT_SHOULDER:
		if (mode != 0) {
			return SDLK_PAGEUP;
		}
		if (target_pointer_shown()) {
			return SDLK_Q;
		}
		mod = SDL_KMOD_LSHIFT;
		return SDLK_E;
	case SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER:
		return mode == 0 ? SDLK_E : SDLK_PAGEDOWN;
	default:
		return dpad_key(b);
	}
}

bool is_dpad(int button) {
	return button >= SDL_GAMEPAD_BUTTON_DPAD_UP && button <= SDL_GAMEPAD_BUTTON_DPAD_RIGHT;
}

// Rewrites a gamepad button event in place into the key the modal loop understands. A button
// without a key leaves the event as it was.
void modal_button(SDL_Event& event, int mode, bool from_stick) {
	Controller_state& s = controller_state();
	const bool down = event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN;
	const int button = event.gbutton.button;
	if (down) {
		set_controller_active(true);
	}
	SDL_Keymod mod = SDL_KMOD_NONE;
	const SDL_Keycode key = modal_key_for(button, mode, mod);
	if (key == 0) {
		return;
	}
	if (is_dpad(button)) {
		if (down) {
			s.repeat_key = static_cast<int>(key);
			s.repeat_mod = 0;
			s.repeat_button = button;
			s.repeat_from_stick = from_stick;
			s.repeat_due = now_ms() + repeat_first_ms;
		} else if (s.repeat_button == button && !s.repeat_from_stick) {
			s.repeat_key = 0;
		}
	}
	// SDL_Event is a union, so the time has to be saved before the event is cleared; the button
	// and direction were read above for the same reason.
	const uint64_t timestamp = event.gbutton.timestamp;
	SDL_Window* window = game_sdl_window();
	event = SDL_Event{};
	event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
	event.key.timestamp = timestamp;
	event.key.windowID = window != nullptr ? SDL_GetWindowID(window) : 0;
	// This key is handed straight back to the calling loop and not queued, so it goes without the
	// marker that pushed events carry.
	event.key.which = 0;
	event.key.key = key;
	event.key.scancode = SDL_GetScancodeFromKey(key, nullptr);
	event.key.mod = mod;
	event.key.down = down;
	event.key.repeat = false;
}

// A button of the playing pad in the main loop (the event is consumed).
void main_loop_button(int b, bool down) {
	Controller_state& s = controller_state();
	// The open windows get the first look, and a key they use never reaches the bindings. This may
	// run before the range check because gump_key_for answers 0 for a button it does not know.
	if (s.gump_key_hook) {
		if (const int key = gump_key_for(b); key != 0 && s.gump_key_hook(key, down)) {
			return;
		}
	}
	if (b < 0 || b >= controller_button_count) {
		return;
	}
	const size_t slot = static_cast<size_t>(slot_for(b));
	const size_t i = static_cast<size_t>(b);
	const Controller_binding& normal = s.bindings[slot];
	// With a hold binding the press alone runs nothing, as it is not yet known which action is
	// meant. poll_controller fires the hold action after 350 ms. Let go after 200 ms, the button
	// runs its normal action, down and up together; let go after 400 ms, it ends the hold action
	// if a poll has fired it.
	if (s.hold_bindings[slot].is_set()) {
		if (down) {
			s.held[i] = true;
			s.hold_fired[i] = false;
			s.press_time[i] = now_ms();
			return;
		}
		// A release whose press was not recorded here, for example because an open window used it
		// or the pad's state was reset, must not run anything.
		if (!s.held[i]) {
			return;
		}
		s.held[i] = false;
		if (s.hold_fired[i]) {
			dispatch(s.hold_bindings[slot], false);
		} else if (normal.is_set()) {
			// normal refers into the live binding table, which load_controller_settings fills
			// anew. The copy makes sure that down and up carry the same action even if running it
			// changes the table.
			const Controller_binding tapped = normal;
			dispatch(tapped, true);
			dispatch(tapped, false);
		}
		return;
	}
	switch (normal.action) {
	case Controller_action::NONE:
	// The modifiers run nothing themselves; is_controller_action_held reads them from the pad when
	// someone asks.
	case Controller_action::SHIFT:
	case Controller_action::ALT:
		return;
	case Controller_action::TARGET_ACT:
		if (down) {
			// Put to sleep before the action, so the hook already finds the pointer asleep.
			// TARGET_PERSON and TARGET_THING below do it the other way round and run with the
			// pointer as it was.
			sleep_controller_pointer();
		}
		dispatch(normal, down);
		return;
	default: {
		const Controller_binding fired = normal;
		dispatch(fired, down);
		if (down && (fired.action == Controller_action::TARGET_PERSON ||
		             fired.action == Controller_action::TARGET_THING)) {
			sleep_controller_pointer();
		}
		return;
	}
	}
}

Controller_prompt& kept_prompt() {
	static Controller_prompt prompt;
	return prompt;
}
} // namespace

Controller_state& controller_state() {
	static Controller_state state;
	return state;
}

void set_controller_hints() {
	SDL_SetHint("SDL_JOYSTICK_HIDAPI_STEAM", "1");
}

void open_attached_controllers() {
	load_controller_settings();
	int count = 0;
	// SDL lists every joystick, so those that are not gamepads are passed over. The list belongs
	// to the caller and has to be freed.
	if (SDL_JoystickID* ids = SDL_GetJoysticks(&count)) {
		for (int i = 0; i < count; ++i) {
			if (SDL_IsGamepad(ids[i])) {
				attach_controller(ids[i]);
			}
		}
		SDL_free(ids);
	}
	controller_tick_hook = controller_tick;
	controller_event_hook = handle_controller_event_modal;
}

void set_controller_button_hooks(Controller_dispatch_hook dispatch_fn, Controller_input_mode_hook input_mode) {
	controller_state().dispatch_hook = std::move(dispatch_fn);
	controller_state().input_mode_hook = std::move(input_mode);
}

void set_controller_gump_key_hook(Controller_gump_key_hook hook) {
	controller_state().gump_key_hook = std::move(hook);
}

void close_controllers() {
	Controller_state& s = controller_state();
	controller_tick_hook = nullptr;
	controller_event_hook = nullptr;
	s.gump_key_hook = nullptr;
	s.enabled = false;
	// From here on attach_controller refuses every pad, so a late plug-in event cannot open one
	// again.
	s.closed = true;
	s.dispatch_hook = nullptr;
	s.input_mode_hook = nullptr;
	for (const uint32_t id : s.open_pads) {
		if (SDL_Gamepad* pad = SDL_GetGamepadFromID(id)) {
			SDL_CloseGamepad(pad);
		}
	}
	s.open_pads.clear();
}

void load_controller_settings() {
	Controller_state& s = controller_state();
	// Without a configuration the settings are read from this empty store, so that one path serves
	// both cases.
	static const Config_store no_settings;
	const Config_store& conf = config != nullptr ? *config : no_settings;
	conf.get_bool("config/gameplay/controller/enabled", s.enabled, true);
	conf.get_bool("config/gameplay/controller/swap_south_east", s.swap_south_east, false);
	int32_t speed = 100;
	conf.get_int("config/gameplay/controller/pointer_speed", speed, 100);
	s.pointer_speed = std::clamp(speed, 10, 400);
	int32_t hide = 5000;
	conf.get_int("config/gameplay/controller/pointer_hide_ms", hide, 5000);
	s.pointer_hide_ms = std::max(hide, 500);
	load_controller_bindings(conf, s.bindings, s.hold_bindings);
	// The enabled setting takes part in the decision to hide, so switching the controller off here
	// has to bring a hidden pointer back.
	update_pointer_hiding();
}

void attach_controller(uint32_t joystick_id) {
	Controller_state& s = controller_state();
	// The same pad may be reported twice, by the scan at start-up and by its added event. A second
	// entry would open it again and leave a stale id behind after detaching.
	if (s.closed || has_pad(s.open_pads, joystick_id)) {
		return;
	}
	SDL_Gamepad* pad = SDL_OpenGamepad(joystick_id);
	if (pad == nullptr) {
		std::cout << "Game controller attached, but it failed to open. Error: \"" << SDL_GetError() << "\""
		          << std::endl;
		return;
	}
	s.open_pads.push_back(joystick_id);
	const char* name = SDL_GetGamepadName(pad);
	std::cout << "Game controller attached and open: \"" << (name != nullptr ? name : "") << "\""
	          << (s.open_pads.size() > 1 ? " (not used: the first one plays)" : "") << std::endl;
}

void detach_controller(uint32_t joystick_id) {
	Controller_state& s = controller_state();
	const auto found = std::find(s.open_pads.begin(), s.open_pads.end(), joystick_id);
	if (found == s.open_pads.end()) {
		return;
	}
	// Has to be found out before the erase, which invalidates the iterator and moves the next pad
	// to the front.
	const bool was_playing = found == s.open_pads.begin();
	s.open_pads.erase(found);
	if (SDL_Gamepad* pad = SDL_GetGamepadFromID(joystick_id)) {
		SDL_CloseGamepad(pad);
	}
	std::cout << "Game controller detached and closed." << std::endl;
	if (!was_playing) {
		return;
	}
	// Releasing the triggers properly sends the mouse button or action they hold its matching up.
	// It must come before the pointer is put to sleep, which is refused while a trigger still
	// drags.
	for (int i = 0; i < 2; ++i) {
		if (s.trigger_state[static_cast<size_t>(i)] != 0) {
			trigger_changed(i, false);
		}
	}
	// Its buttons will never be let go: a ring opened by one of them goes
	// with it, running nothing, and no hold or repeat waits for them.
	cancel_ring_menu();
	s.held.fill(false);
	s.hold_fired.fill(false);
	s.repeat_key = 0;
	s.repeat_button = -1;
	s.stick_dir = {};
	sleep_controller_pointer();
	set_controller_active(false);
}

bool controller_device_watch(void*, SDL_Event* event) {
	if (event != nullptr) {
		if (event->type == SDL_EVENT_GAMEPAD_ADDED) {
			attach_controller(event->gdevice.which);
		} else if (event->type == SDL_EVENT_GAMEPAD_REMOVED) {
			detach_controller(event->gdevice.which);
		}
	}
	return true;
}

SDL_Gamepad* playing_controller() {
	const Controller_state& s = controller_state();
	return s.open_pads.empty() ? nullptr : SDL_GetGamepadFromID(s.open_pads.front());
}

bool is_playing_controller(uint32_t joystick_id) {
	const Controller_state& s = controller_state();
	return !s.open_pads.empty() && s.open_pads.front() == joystick_id && playing_controller() != nullptr;
}

bool controller_in_use() {
	const Controller_state& s = controller_state();
	return s.enabled && s.active && playing_controller() != nullptr;
}

// Both coordinates are written even when the answer is false, so the answer has to be checked
// before they are used.
bool controller_pointer_position(float& x, float& y) {
	const Controller_state& s = controller_state();
	x = s.pointer_x;
	y = s.pointer_y;
	return s.enabled && s.pointer_awake;
}

bool controller_pointer_awake() {
	return controller_state().pointer_awake;
}

void warp_pointer(float x, float y) {
	SDL_Window* window = game_sdl_window();
	if (window == nullptr) {
		return;
	}
	Controller_state& s = controller_state();
	move_controller_pointer(window, x, y);
	s.recentre_on_wake = false;
	// Starts the hiding delay afresh. With an old time left here, the next tick with the stick at
	// rest could hide the pointer again at once.
	s.pointer_activity_time = now_ms();
	if (!s.pointer_awake) {
		s.pointer_awake = true;
		update_pointer_hiding();
	}
}

bool left_stick_centered() {
	SDL_Gamepad* pad = playing_controller();
	if (pad == nullptr) {
		return true;
	}
	return std::abs(static_cast<int>(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTX))) <= stick_rest &&
	       std::abs(static_cast<int>(SDL_GetGamepadAxis(pad, SDL_GAMEPAD_AXIS_LEFTY))) <= stick_rest;
}

bool is_controller_action_held(int action) {
	const Controller_state& s = controller_state();
	SDL_Gamepad* pad = playing_controller();
	if (!s.enabled || pad == nullptr) {
		return false;
	}
	for (int i = 0; i < 2; ++i) {
		// Only state 1 counts, so a trigger that is acting as a mouse button is not also seen as
		// Shift or Alt, and one running an ordinary action is not reported either.
		if (s.trigger_state[static_cast<size_t>(i)] == 1 &&
		    s.bindings[static_cast<size_t>(left_trigger_slot + i)].action == action) {
			return true;
		}
	}
	for (int b = 0; b < controller_button_count; ++b) {
		if (s.bindings[static_cast<size_t>(slot_for(b))].action == action &&
		    SDL_GetGamepadButton(pad, static_cast<SDL_GamepadButton>(b))) {
			return true;
		}
	}
	return false;
}

bool controller_shift_held() {
	return is_controller_action_held(Controller_action::SHIFT);
}

bool controller_alt_held() {
	return is_controller_action_held(Controller_action::ALT);
}

// Switches the input mode. The listener runs only on a real change and after the pointer has been
// updated, so it finds the new state complete; repeated calls cost nothing.
void set_controller_active(bool on) {
	Controller_state& s = controller_state();
	if (s.active == on) {
		return;
	}
	s.active = on;
	controller_drives_pointer = on;
	update_pointer_hiding();
	if (s.input_mode_hook) {
		s.input_mode_hook();
	}
}

void sleep_controller_pointer() {
	Controller_state& s = controller_state();
	if (!s.pointer_awake || trigger_drags()) {
		return;
	}
	s.pointer_awake = false;
	s.recentre_on_wake = true;
	update_pointer_hiding();
}

void update_pointer_hiding() {
	const Controller_state& s = controller_state();
	// The pointer hides only while the controller is the device in use and its own pointer sleeps.
	// pointer_controller_mode mirrors the last answer, so the window is redrawn just when this
	// changes; anything that alters one of the three flags has to call here.
	const bool hide = s.enabled && s.active && !s.pointer_awake;
	if (hide == (pointer_controller_mode != 0)) {
		return;
	}
	pointer_controller_mode = hide ? 1 : 0;
	if (Pointer_cursor* pointer = Pointer_cursor::current()) {
		if (hide) {
			pointer->hide();
		} else {
			pointer->show();
		}
	}
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
}

void move_controller_pointer(SDL_Window* window, float x, float y) {
	Controller_state& s = controller_state();
	int w = 0;
	int h = 0;
	SDL_GetWindowSize(window, &w, &h);
	const float old_x = s.pointer_x;
	const float old_y = s.pointer_y;
	// Keeps the pointer on the window's pixels: in a window 800 wide, 900 becomes 799. The inner
	// max covers a window of size zero, where the upper bound would fall below the lower one,
	// which std::clamp does not allow.
	s.pointer_x = std::clamp(x, 0.0f, static_cast<float>(std::max(w - 1, 0)));
	s.pointer_y = std::clamp(y, 0.0f, static_cast<float>(std::max(h - 1, 0)));
	SDL_WarpMouseInWindow(window, s.pointer_x, s.pointer_y);
	// Recorded as the last mouse position, so that controller_tick does not take this warp for a
	// hand on the mouse and switch the controller off.
	s.last_mouse_x = s.pointer_x;
	s.last_mouse_y = s.pointer_y;
	if (!trigger_drags()) {
		return;
	}
	SDL_Event event{};
	event.type = SDL_EVENT_MOUSE_MOTION;
	event.motion.timestamp = event_timestamp();
	event.motion.windowID = SDL_GetWindowID(window);
	event.motion.which = controller_event_which;
	event.motion.state = held_trigger_buttons();
	event.motion.x = s.pointer_x;
	event.motion.y = s.pointer_y;
	// The distance after clamping, so a drag pushed against the window's edge reports no movement.
	event.motion.xrel = s.pointer_x - old_x;
	event.motion.yrel = s.pointer_y - old_y;
	SDL_PushEvent(&event);
}

void push_pointer_click(int button, bool down) {
	SDL_Window* window = game_sdl_window();
	if (window == nullptr) {
		return;
	}
	const Controller_state& s = controller_state();
	SDL_Event event{};
	event.type = down ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP;
	event.button.timestamp = event_timestamp();
	event.button.windowID = SDL_GetWindowID(window);
	event.button.which = controller_event_which;
	event.button.button = static_cast<Uint8>(button);
	event.button.down = down;
	event.button.clicks = 1;
	event.button.x = s.pointer_x;
	event.button.y = s.pointer_y;
	SDL_PushEvent(&event);
}

// Carries a trigger's press or release to what it stands for. A SHIFT or ALT trigger becomes a
// mouse button if the pointer is awake at the press, else a modifier; anything else bound runs as
// an action. The role is kept in trigger_state, and the release goes by it.
void trigger_changed(int trigger, bool down) {
	Controller_state& s = controller_state();
	if (trigger < 0 || trigger > 1) {
		return;
	}
	int& state = s.trigger_state[static_cast<size_t>(trigger)];
	const Controller_binding binding = s.bindings[static_cast<size_t>(left_trigger_slot + trigger)];
	const bool modifier = binding.action == Controller_action::SHIFT || binding.action == Controller_action::ALT;
	if (down) {
		set_controller_active(true);
		if (modifier) {
			if (s.pointer_awake) {
				state = 2;
				s.pointer_activity_time = now_ms();
				push_pointer_click(binding.action == Controller_action::SHIFT ? 1 : 3, true);
			} else {
				state = 1;
			}
		} else if (binding.is_set()) {
			state = 3;
			dispatch(binding, true);
		}
		return;
	}
	if (state == 2) {
		push_pointer_click(binding.action == Controller_action::SHIFT ? 1 : 3, false);
	} else if (state == 3) {
		dispatch(binding, false);
	}
	state = 0;
}

bool controller_handle_event(const SDL_Event& event) {
	const Controller_state& s = controller_state();
	switch (event.type) {
	case SDL_EVENT_KEY_DOWN:
		// A repeat pushed for a modal loop can still be queued when that loop has ended; it is
		// swallowed here so that it does not act in the game.
		if (event.key.which == controller_event_which) {
			return true;
		}
		set_controller_active(false);
		return false;
	// Mouse clicks are passed on in either case, the controller's own included, which then work
	// like real ones. Only a click without the marker ends controller mode.
	case SDL_EVENT_MOUSE_BUTTON_DOWN:
		if (event.button.which != controller_event_which) {
			set_controller_active(false);
		}
		return false;
	case SDL_EVENT_GAMEPAD_AXIS_MOTION:
		if (!s.enabled) {
			return false;
		}
		if (!is_playing_controller(event.gaxis.which) ||
		    (event.gaxis.axis != SDL_GAMEPAD_AXIS_LEFTX && event.gaxis.axis != SDL_GAMEPAD_AXIS_LEFTY)) {
			return true;
		}
		if (std::abs(static_cast<int>(event.gaxis.value)) > stick_rest) {
			set_controller_active(true);
		}
		// The left stick is kept from the caller only while the ring menu is open; at other times
		// the event is passed on.
		return ring_menu_open();
	case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
	case SDL_EVENT_GAMEPAD_BUTTON_UP: {
		if (!s.enabled) {
			return false;
		}
		if (!is_playing_controller(event.gbutton.which)) {
			return true;
		}
		const bool down = event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN;
		if (down) {
			set_controller_active(true);
		}
		main_loop_button(event.gbutton.button, down);
		return true;
	}
	default:
		return false;
	}
}

void handle_controller_event_modal(SDL_Event& event, int mode) {
	Controller_state& s = controller_state();
	switch (event.type) {
	case SDL_EVENT_KEY_DOWN:
		if (event.key.which != controller_event_which) {
			set_controller_active(false);
		}
		return;
	case SDL_EVENT_GAMEPAD_AXIS_MOTION: {
		if (!s.enabled || !is_playing_controller(event.gaxis.which) ||
		    (event.gaxis.axis != SDL_GAMEPAD_AXIS_LEFTX && event.gaxis.axis != SDL_GAMEPAD_AXIS_LEFTY)) {
			return;
		}
		const bool horizontal = event.gaxis.axis == SDL_GAMEPAD_AXIS_LEFTX;
		int& dir = s.stick_dir[horizontal ? 0 : 1];
		const int value = event.gaxis.value;
		int next = dir;
		// Going up from 0, a value of 12000 changes nothing and 20000 gives 1. Falling back to
		// 12000 still keeps 1, and only 9829 or less returns to 0. Each crossing thus makes one
		// press.
		if (value > stick_press) {
			next = 1;
		} else if (value < -stick_press) {
			next = -1;
		} else if (value >= -stick_release && value <= stick_release) {
			next = 0;
		}
		if (next == dir) {
			return;
		}
		dir = next;
		// A stick coming back to the centre produces no key release; it only ends a repeat that
		// the stick itself began.
		if (next == 0) {
			if (s.repeat_from_stick) {
				s.repeat_key = 0;
			}
			return;
		}
		const SDL_JoystickID which = event.gaxis.which;
		const uint64_t timestamp = event.gaxis.timestamp;
		// The lean is first made into a d-pad press, so that modal_button treats both alike. The
		// pad and the time were saved above because clearing the union wipes them.
		event = SDL_Event{};
		event.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
		event.gbutton.timestamp = timestamp;
		event.gbutton.which = which;
		event.gbutton.button = static_cast<Uint8>(
		        horizontal ? (next < 0 ? SDL_GAMEPAD_BUTTON_DPAD_LEFT : SDL_GAMEPAD_BUTTON_DPAD_RIGHT)
		                   : (next < 0 ? SDL_GAMEPAD_BUTTON_DPAD_UP : SDL_GAMEPAD_BUTTON_DPAD_DOWN));
		event.gbutton.down = true;
		modal_button(event, mode, true);
		return;
	}
	case SDL_EVENT_GAMEPAD_BUTTON_DOWN:
	case SDL_EVENT_GAMEPAD_BUTTON_UP:
		if (s.enabled && is_playing_controller(event.gbutton.which)) {
			modal_button(event, mode, false);
		}
		return;
	default:
		return;
	}
}

void controller_tick() {
	Controller_state& s = controller_state();
	const uint64_t now = now_ms();
	const float dt =
	        s.last_tick == 0 ? 0.0f : static_cast<float>(std::min<uint64_t>(now - s.last_tick, max_tick_step_ms)) / 1000.0f;
	// Kept up even when the tick stops early below, so that no long gap builds up while the
	// controller is disabled.
	s.last_tick = now;
	SDL_Window* window = game_sdl_window();
	if (window == nullptr || !s.enabled) {
		return;
	}
	float mouse_x = 0;
	float mouse_y = 0;
	SDL_GetMouseState(&mouse_x, &mouse_y);
	// A negative value means that no position has been recorded yet, so the first tick has nothing
	// to compare with.
	if (s.last_mouse_x >= 0 &&
	    (std::fabs(mouse_x - s.last_mouse_x) > mouse_nudge || std::fabs(mouse_y - s.last_mouse_y) > mouse_nudge)) {
		// The pointer now belongs to the mouse, and the stick should pick it up from there and not
		// from the middle of the window.
		s.recentre_on_wake = false;
		s.pointer_x = mouse_x;
		s.pointer_y = mouse_y;
		set_controller_active(false);
	}
	s.last_mouse_x = mouse_x;
	s.last_mouse_y = mouse_y;
	SDL_Gamepad* pad = playing_controller();
	if (pad == nullptr) {
		return;
	}
	run_key_repeat(pad, now);
	// Before the steering, so that a trigger pressed in this pass has its button down queued ahead
	// of the motion that starts the drag.
	watch_triggers(pad);
	steer_pointer(pad, window, now, dt, mouse_x, mouse_y);
}

void poll_controller() {
	Controller_state& s = controller_state();
	// A pass of the main loop means that no modal loop is waiting for keys, so a repeat left over
	// from one ends here, even with the controller disabled or gone.
	s.repeat_key = 0;
	SDL_Gamepad* pad = playing_controller();
	if (!s.enabled || pad == nullptr) {
		return;
	}
	const uint64_t now = now_ms();
	for (int b = 0; b < controller_button_count; ++b) {
		const size_t i = static_cast<size_t>(b);
		if (!s.held[i] || s.hold_fired[i]) {
			continue;
		}
		// The release went by unseen, perhaps in a modal loop, so the press is forgotten without
		// running its tap action.
		if (!SDL_GetGamepadButton(pad, static_cast<SDL_GamepadButton>(b))) {
			s.held[i] = false;
		} else if (now - s.press_time[i] >= hold_ms) {
			// Marks the hold as run, so it fires once per press: pressed at 1000 ms, it runs on
			// the first pass at 1350 or later. main_loop_button sends the matching up when the
			// button is let go.
			s.hold_fired[i] = true;
			dispatch(s.hold_bindings[static_cast<size_t>(slot_for(b))], true);
		}
	}
}

void update_controller_hints() {
	update_spellbook_hint();
}

void show_controller_prompt(const std::string& text, int x, int y) {
	// An empty text is kept with its position zeroed, so every hidden prompt reads the same
	// whatever point was passed in.
	kept_prompt() = Controller_prompt{text, text.empty() ? 0 : x, text.empty() ? 0 : y};
	show_window_note(text, x, y);
}

const Controller_prompt& controller_prompt() {
	return kept_prompt();
}

