#include "input/wait_for_click.h"

#include "input/conversation_hooks.h"
#include "input/key_actions.h"

#include "actors/actor.h"
#include "app/drag_state.h"
#include "app/keybinder.h"
#include "app/main_loop.h"
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "app/screen_points.h"
#include "app/screenshots.h"
#include "app/targeting_settings.h"
#include "files/ticks.h"
#include "friend/coop_interface.h"
#include "friend/friend_play.h"
#include "friend/friend_session.h"
#include "friend/player_orders.h"
#include "friend/target_play.h"
#include "game/gamewin.h"
#include "game/palette_cycle.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "gumps/paintable.h"
#include "gumps/shortcut_bar_gump.h"
#include "gumps/text_gump.h"
#include "imagewin/image_window8.h"
#include "input/action_menus.h"
#include "input/coop_panel.h"
#include "input/game_controller.h"
#include "input/hint_line.h"
#include "input/keyboard_target.h"
#include "input/targeting.h"
#include "input/targeting_actions.h"
#include "objs/game_object.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>

bool game_runs_during_wait = false;
bool wait_shows_text_gump = false;
bool right_press_seen = false;
bool drag_started = false;
bool drag_moved = false;

int wait_for_click_idle_limit_ms = 0;
bool wait_for_click_gave_up = false;
void (*wait_for_click_observer)() = nullptr;

namespace {
int waits_running = 0;
struct Wait_scope {
	Wait_scope() { ++waits_running; }
	~Wait_scope() { --waits_running; }
	Wait_scope(const Wait_scope&) = delete;
	Wait_scope& operator=(const Wait_scope&) = delete;
};

// The pointer moved since the last presentation: its box must be shown.
bool pointer_moved = false;

// How long one pass waits for an event at most, in ms of the engine clock.
constexpr uint64_t pass_wait_ms = 10;

// The key codes a prompt answers the arrows with.
constexpr char arrow_left = 28;
constexpr char arrow_right = 29;
constexpr char arrow_up = 30;
constexpr char arrow_down = 31;

// Black Gate shapes that target cycling offers only inside a prompt; a
// prompt must not leave them selected.
constexpr int prompt_only_shapes[] = {1003, 1018};

char arrow_code(SDL_Keycode key) {
	switch (key) {
	case SDLK_LEFT:
		return arrow_left;
	case SDLK_RIGHT:
		return arrow_right;
	case SDLK_UP:
		return arrow_up;
	case SDLK_DOWN:
		return arrow_down;
	default:
		return 0;
	}
}

bool is_lone_modifier(SDL_Keycode key) {
	switch (key) {
	case SDLK_LCTRL:
	case SDLK_RCTRL:
	case SDLK_LSHIFT:
	case SDLK_RSHIFT:
	case SDLK_LALT:
	case SDLK_RALT:
	case SDLK_LGUI:
	case SDLK_RGUI:
	case SDLK_CAPSLOCK:
	case SDLK_SCROLLLOCK:
	case SDLK_NUMLOCKCLEAR:
		return true;
	default:
		return false;
	}
}

// Pumps the queue and waits in 1 ms sleeps of the engine clock until an
// event is pending or the pass's time is up.
void wait_for_event() {
	const uint64_t start = Ticks::now_ms();
	for (;;) {
		SDL_PumpEvents();
		if (SDL_HasEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST)) {
			return;
		}
		if (Ticks::now_ms() >= start + pass_wait_ms) {
			return;
		}
		Ticks::sleep_ms(1);
	}
}

// The queued notices that repeat the hint line's text stay fresh, so the
// prompt's hint does not age out while the player thinks.
void keep_hint_alive(uint32_t now) {
	const std::string& text = hint_line().last_text;
	for (Notice_entry& entry : notice_queue().entries) {
		if (entry.text == text) {
			entry.time = now;
		}
	}
}

// What one wait keeps of the state it found, and gives back however it
// ends.
class Wait {
public:
	Wait(int& x, int& y, int pointer_shape, char* key_out, bool drag_allowed, Paintable* overlay,
	     bool cycle_palette);
	~Wait();
	Wait(const Wait&) = delete;
	Wait& operator=(const Wait&) = delete;

	bool run();

private:
	// An answer of the player, or none yet.
	enum class Outcome { waiting, answered, cancelled };

	void enter();
	bool decide_time();
	Outcome pass();
	Outcome game_must_stop() const;
	Outcome handle(SDL_Event& event);
	Outcome mouse_button(const SDL_Event& event);
	Outcome key(const SDL_KeyboardEvent& key);
	Outcome text_gump_space(const SDL_KeyboardEvent& key);
	Outcome target_key(const SDL_KeyboardEvent& key);
	void present();
	void to_game(float fx, float fy, int& gx, int& gy) const;
	// Steps the thing target (things) or the person target with the
	// prompt's wrap-around, and puts the pointer on it.
	void cycle(bool things, int direction);

	int& x;
	int& y;
	const int pointer_shape;
	char* const key_out;
	const bool drag_allowed;
	Paintable* const overlay;
	const bool cycle_palette;

	Game_window* const gwin;
	Image_window8* const win;
	Pointer_cursor* const pointer;
	int saved_shape = -1;
	bool time_paused = false;
	bool saved_runs = false;
	bool saved_text_gump = false;
	uint64_t last_palette_step = 0;
	uint64_t idle_since = 0;
};

Wait::Wait(int& x, int& y, int pointer_shape, char* key_out, bool drag_allowed, Paintable* overlay,
           bool cycle_palette)
    : x(x), y(y), pointer_shape(pointer_shape), key_out(key_out), drag_allowed(drag_allowed), overlay(overlay),
      cycle_palette(cycle_palette), gwin(Game_window::get_instance()),
      win(gwin != nullptr ? gwin->get_win() : nullptr), pointer(Pointer_cursor::current()) {
	enter();
}

void Wait::enter() {
	if (key_out != nullptr) {
		*key_out = 0;
	}
	if (pointer != nullptr) {
		saved_shape = pointer->get_shape();
		if (pointer_shape != 1000 && pointer_shape != saved_shape) {
			pointer->set_shape(pointer_shape);
		}
	}
	if (overlay != nullptr) {
		overlay->paint();
	}
	if (pointer != nullptr) {
		pointer->show();
	}
	if (gwin != nullptr) {
		gwin->present_all();
	}
	const bool runs = decide_time();
	saved_runs = game_runs_during_wait;
	saved_text_gump = wait_shows_text_gump;
	game_runs_during_wait = runs;
	wait_shows_text_gump = dynamic_cast<Text_gump*>(overlay) != nullptr;
	drag_started = false;
	if (pointer != nullptr && pointer->get_shape() == Pointer_cursor::target_shape) {
		// Targets are ordered from where the pointer stands now.
		target_anchor = Target_anchor{pointer->get_x(), pointer->get_y(), 1};
		last_pointer_pos = Screen_point{pointer->get_x(), pointer->get_y()};
	}
	last_palette_step = 0;
	idle_since = Ticks::now_ms();
}

// Only a target prompt of a Friend Mode player, outside any nested pass
// and any conversation or usecode hold, lets the game run on: the other
// players must not be frozen by one player's choosing.
bool Wait::decide_time() {
	const bool runs = gwin != nullptr && pointer_shape == Pointer_cursor::target_shape && world_may_run_on();
	if (runs) {
		Main_loop_state& s = main_loop_state();
		const bool walking = s.walk_key_dx != 0 || s.walk_key_dy != 0 || s.stick_walk.x != 0 || s.stick_walk.y != 0 ||
		                     (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_RMASK) != 0;
		if (walking) {
			gwin->stop_player_actor();
		}
		s.walk_key_dx = 0;
		s.walk_key_dy = 0;
		s.stick_walk.x = 0;
		s.stick_walk.y = 0;
		return true;
	}
	if (gwin != nullptr) {
		if (Timer_queue* queue = gwin->get_tqueue()) {
			queue->pause(Ticks::now_ms());
			time_paused = true;
		}
	}
	return false;
}

Wait::~Wait() {
	if (drag_started && gwin != nullptr) {
		// Ended with an object still held: it goes back where it was
		// before the drag is let go, which would lose it.
		if (Drag_state* held = Drag_state::active()) {
			held->put_back();
		}
		gwin->free_drag();
		drag_started = false;
		drag_moved = false;
	}
	wait_shows_text_gump = saved_text_gump;
	game_runs_during_wait = saved_runs;
	if (time_paused && gwin != nullptr) {
		if (Timer_queue* queue = gwin->get_tqueue()) {
			queue->resume(Ticks::now_ms());
		}
	}
	if (pointer != nullptr && Pointer_cursor::current() == pointer && pointer->get_shape() != saved_shape) {
		pointer->set_shape(saved_shape);
	}
	if (game_type == BLACK_GATE && gwin != nullptr) {
		if (const Game_object* selected = keyboard_target()) {
			for (const int shape : prompt_only_shapes) {
				if (selected->get_shapenum() == shape) {
					clear_keyboard_target();
					gwin->set_all_dirty();
					break;
				}
			}
		}
	}
}

bool Wait::run() {
	if (wait_for_click_observer != nullptr) {
		wait_for_click_observer();
	}
	for (;;) {
		const Outcome outcome = pass();
		if (outcome != Outcome::waiting) {
			wait_for_click_gave_up = outcome == Outcome::cancelled && quit_state != 0;
			return outcome == Outcome::answered;
		}
		if (wait_for_click_idle_limit_ms > 0 &&
		    Ticks::now_ms() - idle_since >= static_cast<uint64_t>(wait_for_click_idle_limit_ms)) {
			wait_for_click_gave_up = true;
			return false;
		}
	}
}

Wait::Outcome Wait::game_must_stop() const {
	const Coop_flags& flags = coop_flags();
	if (quit_state != 0 || (gwin != nullptr && gwin->usecode_hold()) || flags.shared_conversation ||
	    flags.world_transfer_pending) {
		return Outcome::cancelled;
	}
	return Outcome::waiting;
}

Wait::Outcome Wait::pass() {
	if (quit_state != 0) {
		return Outcome::cancelled;
	}
	if (controller_tick_hook != nullptr) {
		controller_tick_hook();
	}
	wait_for_event();
	const auto now32 = static_cast<uint32_t>(Ticks::now_ms());
	if (picking_with_hint) {
		keep_hint_alive(now32);
		update_hint_overlays(false);
	}
	if (placing_object) {
		if (pointer_hidden_until_moved && pointer != nullptr &&
		    (pointer->get_x() != placement_start.x || pointer->get_y() != placement_start.y)) {
			pointer_hidden_until_moved = false;
			pointer_moved = true;
		}
		keep_hint_alive(now32);
		Hint_line& hint = hint_line();
		hint.detail_time = now32;
		std::string detail = target_action_text();
		if (detail != hint.detail) {
			hint.detail = std::move(detail);
			hint.detail_changed = true;
		}
		update_hint_overlays(false);
	}
	if (friend_session().get_role() == 1) {
		friend_session().poll();
		update_chat();
		process_answer_choices();
		if (coop_flags().shared_conversation) {
			update_chat_line();
			update_hint_overlays(true);
		}
	}
	if (game_runs_during_wait) {
		if (game_must_stop() != Outcome::waiting) {
			return Outcome::cancelled;
		}
		modal_loop_pass();
		if (game_must_stop() != Outcome::waiting) {
			return Outcome::cancelled;
		}
	}
	const uint64_t now = Ticks::now_ms();
	if (pointer != nullptr) {
		pointer->hide();
	}
	pointer_moved = false;
	if (cycle_palette && win != nullptr && cycle_palette_step(win, last_palette_step, now)) {
		gwin->set_painted();
	}
	SDL_Event event;
	while (SDL_PollEvent(&event)) {
		idle_since = Ticks::now_ms();
		const Outcome outcome = handle(event);
		if (outcome != Outcome::waiting) {
			return outcome;
		}
		if (quit_state != 0) {
			return Outcome::cancelled;
		}
	}
	present();
	return Outcome::waiting;
}

void Wait::present() {
	if (drag_started && gwin != nullptr) {
		gwin->paint_dirty();
	}
	if (pointer != nullptr) {
		pointer->show();
	}
	if (gwin != nullptr && gwin->was_painted()) {
		gwin->show_if_painted();
	} else if (pointer_moved && pointer != nullptr && win != nullptr) {
		win->show(pointer->get_x() - pointer->get_hot_x() - 1, pointer->get_y() - pointer->get_hot_y() - 1,
		          pointer->get_image_width() + 2, pointer->get_image_height() + 2);
	}
}

void Wait::to_game(float fx, float fy, int& gx, int& gy) const {
	gx = static_cast<int>(fx);
	gy = static_cast<int>(fy);
	if (win != nullptr) {
		const bool unscaled = win->is_fullscreen() && gwin->get_fastmouse();
		win->screen_to_game(gx, gy, unscaled, gx, gy);
	}
}

Wait::Outcome Wait::handle(SDL_Event& event) {
	if (controller_event_hook != nullptr) {
		controller_event_hook(event, 0);
	}
	if (win != nullptr && win->get_renderer() != nullptr) {
		SDL_ConvertEventToRenderCoordinates(win->get_renderer(), &event);
	}
	if (coop_flags().shared_conversation && friend_session().connected() && chat_handle_event(event)) {
		return Outcome::waiting;
	}
	switch (event.type) {
	case SDL_EVENT_MOUSE_MOTION: {
		int gx = 0;
		int gy = 0;
		to_game(event.motion.x, event.motion.y, gx, gy);
		if (pointer != nullptr) {
			pointer->move(gx, gy);
		}
		pointer_moved = true;
		if (drag_allowed && gwin != nullptr && (event.motion.state & SDL_BUTTON_LMASK) != 0) {
			drag_moved = gwin->drag_move(gx, gy);
		}
		return Outcome::waiting;
	}
	case SDL_EVENT_MOUSE_BUTTON_DOWN:
	case SDL_EVENT_MOUSE_BUTTON_UP:
		return mouse_button(event);
	case SDL_EVENT_WINDOW_FOCUS_LOST:
		if (gwin != nullptr && !friend_mode_active()) {
			gwin->pause_game();
		}
		return Outcome::waiting;
	case SDL_EVENT_WINDOW_FOCUS_GAINED:
		if (gwin != nullptr && !gwin->is_running()) {
			gwin->resume_game();
		}
		return Outcome::waiting;
	case SDL_EVENT_KEY_DOWN:
		return key(event.key);
	case SDL_EVENT_QUIT:
	case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
		// A quit from outside too is asked here and now, as in every modal
		// loop: passed on to the main loop it would end play unasked, and a
		// no leaves the prompt waiting for its answer. A yes ends the wait
		// through the quit state.
		if (Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr) {
			gumps->okay_to_quit();
		} else {
			quit_state = 1;
		}
		return quit_state != 0 ? Outcome::cancelled : Outcome::waiting;
	default:
		return Outcome::waiting;
	}
}

Wait::Outcome Wait::mouse_button(const SDL_Event& event) {
	const SDL_MouseButtonEvent& button = event.button;
	const bool down = event.type == SDL_EVENT_MOUSE_BUTTON_DOWN;
	if (win != nullptr && win->get_window() != nullptr) {
		SDL_SetWindowMouseGrab(win->get_window(), down);
	}
	if (ShortcutBar_gump::self != nullptr && ShortcutBar_gump::self->handle_event(event)) {
		return Outcome::waiting;
	}
	if (down) {
		if (button.button == SDL_BUTTON_RIGHT) {
			right_press_seen = true;
		} else if (button.button == SDL_BUTTON_LEFT && drag_allowed && gwin != nullptr) {
			// The press point stays the wait's own until the release
			// answers: a cancel leaves the caller's x, y as they were.
			int gx = 0;
			int gy = 0;
			to_game(button.x, button.y, gx, gy);
			drag_started = gwin->start_drag(gx, gy);
			drag_moved = false;
		}
		return Outcome::waiting;
	}
	if (button.button == SDL_BUTTON_LEFT) {
		int gx = 0;
		int gy = 0;
		to_game(button.x, button.y, gx, gy);
		const bool started = drag_started;
		const bool moved = drag_moved;
		drag_started = false;
		drag_moved = false;
		if (started && gwin != nullptr && gwin->end_drag(gx, gy, moved)) {
			return Outcome::waiting;
		}
		x = gx;
		y = gy;
		if (key_out != nullptr) {
			*key_out = 0;
		}
		return Outcome::answered;
	}
	if (button.button == SDL_BUTTON_RIGHT) {
		if (gwin != nullptr) {
			if (Actor* avatar = gwin->get_main_actor()) {
				avatar->stop_action();
			}
		}
		if (gwin != nullptr && gwin->get_mouse3rd() && right_press_seen) {
			right_press_seen = false;
			return Outcome::cancelled;
		}
	}
	return Outcome::waiting;
}

Wait::Outcome Wait::key(const SDL_KeyboardEvent& k) {
	const SDL_Keycode code = k.key;
	if (is_lone_modifier(code)) {
		return Outcome::waiting;
	}
	if (code == SDLK_ESCAPE) {
		return Outcome::cancelled;
	}
	const char arrow = arrow_code(code);
	if (keybinder != nullptr) {
		SDL_Event as_event{};
		as_event.key = k;
		// Walking keys do not answer; a key prompt still takes the arrows.
		if (keybinder->bound_action_flag(as_event) != 0 && (key_out == nullptr || arrow == 0)) {
			return Outcome::waiting;
		}
	}
	// The player's own screenshot key works in a prompt too, a
	// conversation's above all, where the key help says it takes a picture.
	if (is_screenshot_key(k)) {
		take_screenshot(true);
		return Outcome::waiting;
	}
	if (key_out != nullptr) {
		if (arrow != 0) {
			*key_out = arrow;
			return Outcome::answered;
		}
		if ((code & SDLK_SCANCODE_MASK) != 0) {
			// A key without a character (F1, Home ...) is no answer: its low
			// byte would be a stray letter.
			return Outcome::waiting;
		}
		auto c = static_cast<char>(code & 0xff);
		if ((k.mod & SDL_KMOD_SHIFT) != 0 && c >= 'a' && c <= 'z') {
			c = static_cast<char>(c - 'a' + 'A');
		}
		*key_out = c;
		return Outcome::answered;
	}
	if (keyboard_targeting && pointer != nullptr && pointer->get_shape() == Pointer_cursor::target_shape) {
		return target_key(k);
	}
	return text_gump_space(k);
}

Wait::Outcome Wait::text_gump_space(const SDL_KeyboardEvent& k) {
	if (k.key == SDLK_SPACE && wait_shows_text_gump && !k.repeat) {
		x = -1;
		y = -1;
		return Outcome::answered;
	}
	return Outcome::waiting;
}

void Wait::cycle(bool things, int direction) {
	// The prompt's flags make the walks wrap round instead of ending.
	uint8_t& flag = things ? click_wait_step_flag : click_wait_cycle_flag;
	flag = 1;
	if (things) {
		cycle_target(direction);
	} else {
		nearby_object_action(direction);
	}
	flag = 0;
	if (move_pointer_to_target()) {
		pointer_moved = true;
		// The prompt moved the pointer, not the player: the targets stay
		// ordered from where the player put it, so the next press steps on
		// instead of starting again from the target just chosen.
		if (pointer != nullptr) {
			last_pointer_pos = Screen_point{pointer->get_x(), pointer->get_y()};
		}
	}
}

Wait::Outcome Wait::target_key(const SDL_KeyboardEvent& k) {
	const int direction = (k.mod & SDL_KMOD_SHIFT) != 0 ? -1 : 1;
	switch (k.key) {
	case SDLK_Q:
		cycle(false, direction);
		return Outcome::waiting;
	case SDLK_E:
		cycle(true, direction);
		return Outcome::waiting;
	case SDLK_DOWN:
		cycle(true, 1);
		return Outcome::waiting;
	case SDLK_UP:
		cycle(true, -1);
		return Outcome::waiting;
	case SDLK_SPACE:
		if (k.repeat) {
			return Outcome::waiting;
		}
		if (placing_object) {
			x = -1;
			y = -1;
			return Outcome::answered;
		}
		if (move_pointer_to_target()) {
			pointer_moved = true;
			shape_centre_on_screen(current_target(), x, y);
			return Outcome::answered;
		}
		return text_gump_space(k);
	default:
		return Outcome::waiting;
	}
}
} // namespace

bool wait_for_click_running() {
	return waits_running > 0;
}

bool wait_for_click(int& x, int& y, int pointer_shape, char* key_out, bool drag_allowed, Paintable* overlay,
                    bool cycle_palette) {
	if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
		wait_for_click_gave_up = true;
		return false;
	}
	const Wait_scope scope;
	Wait wait(x, y, pointer_shape, key_out, drag_allowed, overlay, cycle_palette);
	return wait.run();
}
