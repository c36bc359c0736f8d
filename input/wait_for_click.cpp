#include "input/wait_for_click.h"

#include "game/gamewin.h"
#include "imagewin/image_window8.h"

#include <SDL3/SDL.h>

bool wait_for_click(int& x, int& y, int, Paintable*) {
	if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
		return false;
	}
	SDL_Event event;
	while (SDL_WaitEvent(&event)) {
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
	return false;
}
