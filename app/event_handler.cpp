#include "app/event_handler.h"

#include "app/main_loop.h"
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "friend/friend_play.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"

#include <SDL3/SDL_events.h>

bool right_press_on_gump = false;

namespace {
void move_pointer(float wx, float wy) {
	Game_window* gwin = Game_window::get_instance();
	Pointer_cursor* pointer = Pointer_cursor::current();
	if (gwin == nullptr || pointer == nullptr) {
		return;
	}
	int gx = static_cast<int>(wx);
	int gy = static_cast<int>(wy);
	if (Image_window8* win = gwin->get_win()) {
		win->screen_to_game(gx, gy, false, gx, gy);
	}
	pointer->move(gx, gy);
	main_loop_state().pointer_changed = true;
}
} // namespace

void handle_sdl_event(const SDL_Event& event) {
	Game_window* gwin = Game_window::get_instance();
	switch (event.type) {
	case SDL_EVENT_QUIT:
		quit_state = 1;
		break;
	case SDL_EVENT_MOUSE_MOTION:
		move_pointer(event.motion.x, event.motion.y);
		break;
	case SDL_EVENT_WINDOW_FOCUS_LOST:
		if (gwin != nullptr && !friend_mode_active()) {
			gwin->pause_game();
		}
		break;
	case SDL_EVENT_WINDOW_FOCUS_GAINED:
		if (gwin != nullptr && !gwin->is_running()) {
			gwin->resume_game();
		}
		break;
	default:
		break;
	}
}
