/*
 * Runs a modal loop that lets the view wander over the world until its time is up or Escape is
 * pressed. Each pass waits briefly for input, empties the event queue, lets the game's time queue
 * run, repaints about every 50 ms and puts the result on screen. The frame sprite and the black
 * bands are drawn after the world, since they lie over it. Deadlines are compared by signed
 * difference, so they hold when the 32-bit tick count wraps.
 */
#include "app/wizard_eye.h"

#include "actors/actor.h"
#include "app/input_state.h"
#include "app/main_loop.h"
#include "app/pointer_cursor.h"
#include "app/screen_points.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "gumps/face_stats.h"
#include "gumps/shortcut_bar_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "objs/directions.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeid.h"
#include "world/timer_queue.h"

#include <SDL3/SDL_events.h>
#include <algorithm>
#include <limits>
#include <SDL3/SDL_mouse.h>

namespace {
constexpr uint32_t wizard_eye_event_wait_ms = 10;
constexpr uint32_t render_step_ms = 50;
constexpr int frame_sprite = 10;
constexpr int arrow_shapes = 8; // the short direction arrows, 8 + direction
constexpr int view_width = 320;
constexpr int view_height = 200;

struct Step {
	int dx;
	int dy;
};
// Indexed by direction, clockwise from 0 at the top, with y growing downwards: 2 is right, 4 is
// down.
constexpr Step direction_steps[8] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};

uint32_t wizard_eye_now_ticks() {
	return static_cast<uint32_t>(Ticks::now_ms());
}

// Returns as soon as an event is queued, but leaves it there: SDL_PollEvent in the loop must still
// find it.
void wizard_eye_wait_for_event(uint32_t wait_ms) {
	const uint32_t deadline = wizard_eye_now_ticks() + wait_ms;
	for (;;) {
		SDL_PumpEvents();
		if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST) > 0) {
			return;
		}
		if (static_cast<int32_t>(wizard_eye_now_ticks() - deadline) >= 0) {
			return;
		}
		Ticks::sleep_ms(1);
	}
}

int direction_from_centre(int cx, int cy, int x, int y) {
	// The vertical difference is turned round because screen y grows downwards. The mask keeps the
	// result within the eight entries of direction_steps.
	return direction_of_delta_plain(cy - y, x - cx) & 7;
}

void scroll_by(Game_window& gwin, int dx, int dy) {
	if (dx > 0) {
		gwin.scroll_right_tile();
	} else if (dx < 0) {
		gwin.scroll_left_tile();
	}
	if (dy > 0) {
		gwin.scroll_down_tile();
	} else if (dy < 0) {
		gwin.scroll_up_tile();
	}
}

// The frame sprite centred on the game area.
void draw_frame_sprite(Image_buffer8& ib, int w, int h) {
	const Frame_lookup found = ShapeID(frame_sprite, 0, shape_file_sprites).lookup_frame();
	const Shape_frame* frame = found.frame;
	if (frame == nullptr || frame->get_data() == nullptr) {
		return;
	}
	// The shape is placed by its origin, which lies xleft pixels in from its left edge. With xleft
	// 159 and xright 160 the sprite is 320 wide; in a game width of 400 its left edge falls at 40
	// and x is 199.
	const int x = frame->get_xleft() + (w - (frame->get_xleft() + frame->get_xright() + 1)) / 2;
	const int y = frame->get_yabove() + (h - (frame->get_yabove() + frame->get_ybelow() + 1)) / 2;
	if (!frame->is_rle()) {
		frame->draw(&ib, x, y);
		return;
	}
	Shape_library* library = Shape_library::get_instance();
	if (found.translucent && library != nullptr && library->get_xforms_count() > 0) {
		frame->draw_rle_translucent(&ib, x, y, library->get_xforms(), library->get_xforms_count());
	} else {
		frame->draw_rle(&ib, x, y);
	}
}

// Black outside the central 320 x 200.
void draw_bands(Image_buffer8& ib, int w, int h) {
	// In a 400 x 300 game area a is 50 and b is 40: two bands of 400 x 50 above and below, two of
	// 40 x 200 at the sides.
	const int a = (h - view_height) / 2;
	const int b = (w - view_width) / 2;
	if (a != 0) {
		ib.fill8_rect(0, w, a, 0, 0);
		ib.fill8_rect(0, w, a, 0, h - a);
	}
	if (b != 0) {
		ib.fill8_rect(0, b, view_height, 0, a);
		ib.fill8_rect(0, b, view_height, w - b, a);
	}
}

void pointer_motion(const SDL_Event& event, int cx, int cy) {
	Pointer_cursor* pointer = Pointer_cursor::current();
	if (pointer == nullptr) {
		return;
	}
	int x = 0;
	int y = 0;
	window_point_to_game(event.motion.x, event.motion.y, x, y);
	pointer->move(x, y);
	const int shape = arrow_shapes + direction_from_centre(cx, cy, x, y);
	if (shape != pointer->get_shape()) {
		pointer->set_shape(shape);
	}
	main_loop_state().pointer_changed = true;
}

void finger_motion(Game_window& gwin, const SDL_Event& event) {
	const float dx = event.tfinger.dx;
	const float dy = event.tfinger.dy;
	scroll_by(gwin, dx > 0 ? 1 : (dx < 0 ? -1 : 0), dy > 0 ? 1 : (dy < 0 ? -1 : 0));
}
} // namespace

int32_t wizard_eye_limit_ms(int units, int std_delay) {
	// The factor 3 goes in before the halving, so that 1 unit at a delay of 5 gives 7 and not 5.
	// The largest result is 32767 * 1000 * 3 / 2 = 49150500, well inside the signed range the tick
	// comparison needs.
	const int64_t limit = int64_t{std::clamp(units, 0, wizard_eye_most_units)} *
	                      std::clamp(std_delay, 0, wizard_eye_longest_delay) * 3 / 2;
	return static_cast<int32_t>(limit);
}

void wizard_eye_loop(int duration_ms) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	const int w = gwin->get_game_width();
	const int h = gwin->get_game_height();
	const int cx = w / 2;
	const int cy = h / 2;
	const int32_t longest = wizard_eye_limit_ms(wizard_eye_most_units, wizard_eye_longest_delay);
	const uint32_t end_tick = wizard_eye_now_ticks() + static_cast<uint32_t>(std::clamp(duration_ms, 0, longest));
	Pointer_cursor* pointer = Pointer_cursor::current();
	const bool was_visible = pointer != nullptr && pointer->is_visible();
	uint32_t render_tick = 0;
	Main_loop_state& loop = main_loop_state();
	bool finished = false;
	do {
		// Both are taken away before the paint and put back at the end of each pass, so they are
		// shown again however the loop ends.
		if (Face_stats::is_shown()) {
			Face_stats::hide();
		}
		if (ShortcutBar_gump::is_shown()) {
			ShortcutBar_gump::hide();
		}
		if (controller_tick_hook != nullptr) {
			controller_tick_hook();
		}
		wizard_eye_wait_for_event(wizard_eye_event_wait_ms);
		if (pointer != nullptr) {
			pointer->hide();
		}
		loop.pointer_changed = false;
		SDL_Event event;
		while (SDL_PollEvent(&event)) {
			note_input_event(event);
			switch (event.type) {
			case SDL_EVENT_MOUSE_MOTION:
				pointer_motion(event, cx, cy);
				break;
			case SDL_EVENT_FINGER_MOTION:
				finger_motion(*gwin, event);
				break;
			case SDL_EVENT_KEY_DOWN:
				if (event.key.key == SDLK_ESCAPE) {
					finished = true;
				}
				break;
			default:
				break; // dropped
			}
		}
		const uint32_t now = wizard_eye_now_ticks();
		loop.last_poll_ticks = now;
		if (gwin->is_running()) {
			gwin->get_tqueue()->activate(now);
		}
		// A paint made by the time queue counts too, since it may have gone over the frame and the
		// bands.
		if (now - render_tick > render_step_ms || gwin->was_painted()) {
			// Scrolling is tied to the repaint, so holding the button moves one step per repaint
			// and not one per pass.
			if ((input_state().buttons & SDL_BUTTON_RMASK) != 0 && pointer != nullptr) {
				const Step step = direction_steps[direction_from_centre(cx, cy, pointer->get_x(), pointer->get_y())];
				scroll_by(*gwin, step.dx, step.dy);
			}
			gwin->set_all_dirty();
			gwin->paint_dirty();
			if (Image_window8* win = gwin->get_win()) {
				if (Image_buffer8* ib = win->get_ib8()) {
					draw_frame_sprite(*ib, w, h);
					draw_bands(*ib, w, h);
				}
			}
			// Moves on in whole steps until render_tick is at most 50 behind: at 1234 it stops at
			// 1200, and the next paint is due after 1250.
			while (render_tick + render_step_ms < now) {
				render_tick += render_step_ms;
			}
		}
		if (static_cast<int32_t>(now - end_tick) > 0) {
			finished = true;
		}
		if (pointer != nullptr) {
			pointer->show();
		}
		if (gwin->was_painted()) {
			gwin->show_if_painted();
		} else if (loop.pointer_changed && pointer != nullptr) {
			if (Image_window8* win = gwin->get_win()) {
				win->show(pointer->get_x() - pointer->get_hot_x() - 1, pointer->get_y() - pointer->get_hot_y() - 1,
				          pointer->get_image_width() + 2, pointer->get_image_height() + 2);
			}
		}
		if (!Face_stats::is_shown()) {
			Face_stats::show();
		}
		if (!ShortcutBar_gump::is_shown()) {
			ShortcutBar_gump::show();
		}
	} while (!finished);
	// Each pass ends with the pointer shown, so one that was hidden before the loop has to be
	// hidden again.
	if (!was_visible && pointer != nullptr) {
		pointer->hide();
	}
	if (Actor* avatar = gwin->get_main_actor()) {
		gwin->center_view_on(avatar->get_tile_pos());
	}
}
