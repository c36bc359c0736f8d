#include "input/wait_for_click.h"

#include "app/main_loop.h"
#include "app/run_program.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"

#include <SDL3/SDL.h>

bool wait_for_click(int& x, int& y, int, Paintable*) {
	if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
		return false;
	}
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
		if (!SDL_WaitEventTimeout(&event, 10)) {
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
