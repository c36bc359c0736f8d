#include "input/wait_for_click.h"

#include "app/main_loop.h"
#include "app/drag_state.h"
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"

#include "gumps/paintable.h"
#include "input/game_controller.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>

namespace {
int waits_running = 0;
struct Wait_scope {
	Wait_scope() { ++waits_running; }
	~Wait_scope() { --waits_running; }
	Wait_scope(const Wait_scope&) = delete;
	Wait_scope& operator=(const Wait_scope&) = delete;
};
} // namespace

bool wait_for_click_running() {
	return waits_running > 0;
}

bool wait_for_click(int& x, int& y, int, Paintable* paint) {
	if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
		return false;
	}
	const Wait_scope scope;
	SDL_Event event;
	for (;;) {
		// The world, the session and the map-editor link go on while the
		// player chooses: a reduced pass each turn, unless one runs already.
		Main_loop_state& pass = main_loop_state();
		if (!pass.in_modal_pass && quit_state == 0) {
			pass.in_modal_pass = true;
			main_loop_pass(false);
			pass.in_modal_pass = false;
		}
		if (quit_state != 0) {
			return false;
		}
		// The object the wait is for (a gump, a scroll) stays on top of
		// whatever the pass painted.
		if (paint != nullptr) {
			if (Game_window* gwin = Game_window::get_instance()) {
				paint->paint();
				gwin->set_painted();
				gwin->show_if_painted();
			}
		}
		// The turn's wait is on the engine clock, so that the world's time
		// runs on with it (and a hand-stepped clock moves on).
		if (!SDL_PollEvent(&event)) {
			Ticks::sleep_ms(10);
			if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
				return false;
			}
			continue;
		}
		switch (event.type) {
		case SDL_EVENT_QUIT:
			return false;
		case SDL_EVENT_KEY_DOWN:
			if (event.key.key == SDLK_ESCAPE) {
				return false;
			}
			break;
		case SDL_EVENT_MOUSE_BUTTON_DOWN: {
			if (event.button.button != SDL_BUTTON_LEFT) {
				break;
			}
			int gx = static_cast<int>(event.button.x);
			int gy = static_cast<int>(event.button.y);
			Game_window* gwin = Game_window::get_instance();
			Image_window8* win = gwin ? gwin->get_win() : nullptr;
			if (win) {
				win->screen_to_game(gx, gy, false, gx, gy);
			}
			x = gx;
			y = gy;
			return true;
		}
		default:
			break;
		}
	}
}

int wait_for_click_idle_limit_ms = 0;
bool wait_for_click_gave_up = false;
void (*wait_for_click_observer)() = nullptr;

namespace {
// The code of a pressed key as the waits hand it on; 0 for none.
char key_code(const SDL_KeyboardEvent& key) {
	switch (key.key) {
	case SDLK_LEFT:
		return 28;
	case SDLK_RIGHT:
		return 29;
	case SDLK_UP:
		return 30;
	case SDLK_DOWN:
		return 31;
	default:
		break;
	}
	if (key.key >= 128 || key.key == 0) {
		return 0;
	}
	auto c = static_cast<char>(key.key);
	if ((key.mod & SDL_KMOD_SHIFT) != 0 && c >= 'a' && c <= 'z') {
		c = static_cast<char>(c - 'a' + 'A');
	}
	return c;
}

void show_with(Game_window* gwin, Paintable* paint, bool whole) {
	if (gwin == nullptr) {
		return;
	}
	if (whole) {
		gwin->paint_all();
		if (paint != nullptr) {
			paint->paint();
		}
		gwin->set_painted();
	}
	gwin->show_if_painted();
}

// The point of a mouse event in game pixels.
void event_point(Game_window* gwin, float fx, float fy, int& gx, int& gy) {
	gx = static_cast<int>(fx);
	gy = static_cast<int>(fy);
	if (Image_window8* win = gwin ? gwin->get_win() : nullptr) {
		win->screen_to_game(gx, gy, false, gx, gy);
	}
}
} // namespace

bool wait_for_click(int& x, int& y, int pointer, char* key, bool tracking, Paintable* paint, bool cycle_palette) {
	wait_for_click_gave_up = true;
	if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
		return false;
	}
	const Wait_scope scope;
	Game_window* gwin = Game_window::get_instance();
	// A pointer-2 wait (a target chosen) lets a Friend Mode session's game
	// go on; every other wait holds the game's time.
	const bool time_runs = pointer == 2 && friend_mode_active();
	Timer_queue* queue = gwin != nullptr && !time_runs ? gwin->get_tqueue() : nullptr;
	if (queue != nullptr) {
		queue->pause(Ticks::now_ms());
	}
	// The pointer shows the wait's shape until it ends.
	struct Pointer_shape {
		Pointer_cursor* cursor = Pointer_cursor::current();
		int saved = -1;
		bool changed = false;
		explicit Pointer_shape(int shape) {
			if (cursor != nullptr && shape != 1000 && shape != cursor->get_shape()) {
				saved = cursor->get_shape();
				cursor->set_shape(shape);
				changed = true;
			}
		}
		~Pointer_shape() {
			if (changed && Pointer_cursor::current() == cursor) {
				cursor->set_shape(saved);
			}
		}
		Pointer_shape(const Pointer_shape&) = delete;
		Pointer_shape& operator=(const Pointer_shape&) = delete;
	} pointer_shape(pointer);
	show_with(gwin, paint, true);
	if (wait_for_click_observer != nullptr) {
		wait_for_click_observer();
	}
	bool result = false;
	bool done = false;
	// With tracking, a left press held: whether it took hold of an object
	// and moved it, and where it was.
	struct Press {
		bool held = false;
		bool dragging = false;
		bool moved = false;
		int x = 0;
		int y = 0;
	} press;
	const auto choose = [&](int gx, int gy) {
		x = gx;
		y = gy;
		if (key != nullptr) {
			*key = 0;
		}
		wait_for_click_gave_up = false;
		result = done = true;
	};
	uint64_t idle_since = SDL_GetTicks();
	while (!done) {
		if (controller_tick_hook != nullptr) {
			controller_tick_hook();
		}
		if (cycle_palette && gwin != nullptr) {
			gwin->cycle_palette_colours();
		}
		SDL_Event event;
		if (!SDL_WaitEventTimeout(&event, 50)) {
			if (wait_for_click_idle_limit_ms > 0 &&
			    SDL_GetTicks() - idle_since >= static_cast<uint64_t>(wait_for_click_idle_limit_ms)) {
				break;
			}
			show_with(gwin, paint, gwin != nullptr && gwin->get_dirty().w > 0);
			continue;
		}
		idle_since = SDL_GetTicks();
		if (controller_event_hook != nullptr) {
			controller_event_hook(event, 0);
		}
		switch (event.type) {
		case SDL_EVENT_QUIT:
			// Left for the main loop, which ends the program once usecode
			// has given up waiting.
			SDL_PushEvent(&event);
			done = true;
			break;
		case SDL_EVENT_KEY_DOWN: {
			if (event.key.key == SDLK_ESCAPE) {
				wait_for_click_gave_up = false;
				done = true;
				break;
			}
			const char c = key_code(event.key);
			if (key != nullptr && c != 0) {
				*key = c;
				wait_for_click_gave_up = false;
				result = done = true;
			}
			break;
		}
		case SDL_EVENT_MOUSE_BUTTON_DOWN: {
			if (event.button.button != SDL_BUTTON_LEFT) {
				break;
			}
			int gx = 0;
			int gy = 0;
			event_point(gwin, event.button.x, event.button.y, gx, gy);
			if (tracking && gwin != nullptr) {
				// The press may take hold of an object: whether it was a
				// choice is known only at the release.
				press = Press{true, gwin->start_drag(gx, gy), false, gx, gy};
				break;
			}
			choose(gx, gy);
			break;
		}
		case SDL_EVENT_MOUSE_MOTION:
			if (press.held && press.dragging) {
				int gx = 0;
				int gy = 0;
				event_point(gwin, event.motion.x, event.motion.y, gx, gy);
				press.moved = gwin->drag_move(gx, gy) || press.moved;
				show_with(gwin, paint, true);
			}
			break;
		case SDL_EVENT_MOUSE_BUTTON_UP: {
			if (event.button.button != SDL_BUTTON_LEFT || !press.held) {
				break;
			}
			int gx = 0;
			int gy = 0;
			event_point(gwin, event.button.x, event.button.y, gx, gy);
			const Press was = press;
			press = Press{};
			if (was.dragging) {
				gwin->end_drag(gx, gy, was.moved);
			}
			if (was.moved) {
				// The player moved an object around instead of choosing;
				// the wait goes on.
				show_with(gwin, paint, true);
				break;
			}
			choose(was.x, was.y);
			break;
		}
		default:
			break;
		}
	}
	if (press.dragging && gwin != nullptr) {
		// Ended with an object still held: it goes back where it was
		// before the drag is let go, which would lose it.
		if (Drag_state* held = Drag_state::active()) {
			held->put_back();
		}
		gwin->free_drag();
	}
	if (queue != nullptr) {
		queue->resume(Ticks::now_ms());
	}
	return result;
}

void on_conversation_start(int, int, int) {}
