// The modal loop of the gump handler: one gump run to its end in an event
// loop of its own, the quit question, and right-aligned numbers.
#include "app/key_translation.h"
#include "app/quit_request.h"
#include "app/main_loop.h"
#include "app/pointer_cursor.h"
#include "app/run_program.h"
#include "app/screenshots.h"
#include "files/ticks.h"
#include "friend/friend_play.h"
#include "game/gamewin.h"
#include "gumps/gump_handler.h"
#include "gumps/modal_gump.h"
#include "gumps/paintable.h"
#include "gumps/shortcut_bar_gump.h"
#include "gumps/touchui.h"
#include "gumps/yesno_gump.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "shapes/font.h"
#include "shapes/message_table.h"
#include "shapes/shape_library.h"
#include "usecode/ucmachine.h"
#include "world/timer_queue.h"

#include <SDL3/SDL.h>
#include <cstdio>
#include <string>

namespace {
// The loop's flags, one set for the process.
bool quit_prompt_open = false;  // the quit question is on screen
bool right_press = false;       // a right press went to the modal gump
bool pointer_moved = false;     // the pointer moved during this cycle
bool touch_active = false;      // a finger is down
int two_finger_count = 0;       // fingers on the device at the last motion

// How long one cycle waits for an event at most, in ms.
constexpr uint64_t cycle_wait = 10;

// Null when there is no game window, so both the pause and the resume test the queue before using
// it.
Timer_queue* gump_handler_modal_game_time() {
	Game_window* gwin = Game_window::get_instance();
	return gwin ? gwin->get_tqueue() : nullptr;
}

// Presents the whole game buffer when something was painted.
void gump_handler_modal_show_painted(Game_window* gwin) {
	if (gwin != nullptr) {
		gwin->show_if_painted();
	}
}

// The overlay goes on after the whole game is painted, so it lies over everything, gumps included.
// A BackgroundPaintable does not come through here; the run hands that one to the handler as its
// background.
void gump_handler_modal_repaint(Game_window* gwin, Paintable* overlay) {
	if (gwin == nullptr) {
		return;
	}
	gwin->paint_all();
	if (overlay != nullptr) {
		overlay->paint();
	}
}

// Waits at most one cycle's time for an event, in 1 ms sleeps of the
// engine clock (a test's manual clock moves on at once).
void wait_for_event() {
	const uint64_t start = Ticks::now_ms();
	for (;;) {
		// Events are pumped before the clock is tested, so even a wait whose time is already up
		// looks at the queue once.
		SDL_PumpEvents();
		if (SDL_HasEvents(0, 0xFFFF)) {
			return;
		}
		if (Ticks::now_ms() >= start + cycle_wait) {
			return;
		}
		Ticks::sleep_ms(1);
	}
}

const char* quit_question() {
	// A message table too short to hold the question gives an empty text instead of a read past
	// its end.
	if (Gump_handler::quit_message >= Message_table::message_count()) {
		return "";
	}
	return Message_table::message_text(Gump_handler::quit_message);
}

// The event's window point in game coordinates.
void window_to_game(Game_window* gwin, float x, float y, int& gx, int& gy) {
	gx = static_cast<int>(x);
	gy = static_cast<int>(y);
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	if (win != nullptr) {
		win->screen_to_game(gx, gy, gwin->get_fastmouse() && win->is_fullscreen(), gx, gy);
	}
}
} // namespace

bool ask_quit(Paintable* paintable) {
	// The flag is cleared by the destructor of closed, so an exception out of the question cannot
	// leave it set and block later quit requests.
	quit_prompt_open = true;
	struct Closed {
		~Closed() { quit_prompt_open = false; }
	} closed;
	if (Yesno_gump::ask(quit_question(), paintable, "SMALL_BLACK_FONT")) {
		quit_state = 1;
		return true;
	}
	// A "no" still counts as quitting when the quit state was set while the question stood, as
	// handle_modal_event does on a second SDL_EVENT_QUIT.
	return quit_state != 0;
}

bool Gump_handler::okay_to_quit(Paintable* paintable) {
	if (quit_prompt_open) {
		return false;
	}
	return ask_quit(paintable);
}

void Gump_handler::paint_num(int value, int right_x, int y, std::shared_ptr<Font>& font_slot) {
	Shape_library* shapes = Shape_library::get_instance();
	// The slot belongs to the caller and is filled on the first call, so later calls with the same
	// slot skip the lookup.
	if (!font_slot && shapes != nullptr) {
		font_slot = shapes->font_by_number(2);
	}
	if (!font_slot || shapes == nullptr) {
		return;
	}
	// The longest int, -2147483648, takes 11 characters and the closing zero, so 16 bytes suffice.
	// A text 20 pixels wide with right_x 100 starts at 80.
	char text[16];
	std::snprintf(text, sizeof text, "%d", value);
	shapes->draw_text_in_font(font_slot, text, right_x - font_slot->text_width(text), y);
}

bool Gump_handler::do_modal_gump(Modal_gump* gump, int pointer_shape, Paintable* paintable) {
	if (gump == nullptr) {
		return false;
	}
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	Pointer_cursor* pointer = Pointer_cursor::current();

	++modal_depth;
	// Runs can nest, for example the quit question over another modal gump. Only the outermost
	// takes the hold on guests, and finish lets it go when the depth is back at 0.
	if (modal_depth == 1) {
		guest_modal_hold(true);
	}
	// Asked once and kept: the pause here, the kind of pass in the loop and the resume in finish
	// must all follow the same answer, or game time would be paused without being resumed.
	const bool live = take_live_modal();
	if (!live) {
		if (Timer_queue* queue = gump_handler_modal_game_time()) {
			queue->pause(Ticks::now_ms());
		}
	}
	const int saved_shape = pointer != nullptr ? pointer->get_shape() : -1;
	bool shape_changed = false;
	if (pointer != nullptr && pointer_shape != 1000 && pointer_shape != saved_shape) {
		pointer->set_shape(pointer_shape);
		shape_changed = true;
	}
	// A BackgroundPaintable becomes the handler's background and leaves the overlay empty, so it
	// is not painted a second time on top.
	auto* full_background = dynamic_cast<BackgroundPaintable*>(paintable);
	Paintable* overlay = full_background != nullptr ? nullptr : paintable;
	if (full_background != nullptr) {
		background = full_background;
	}
	// The unique_ptr is made over a gump the caller owns; the borrowed flag is what keeps the
	// handler from deleting it.
	link(std::unique_ptr<Gump>(gump), true);

	// However the run ends, also by an exception from a button, its
	// bookkeeping is undone before anything else happens.
	struct Run_end {
		Gump_handler& handler;
		Modal_gump* gump;
		Pointer_cursor* pointer;
		int saved_shape;
		bool shape_changed;
		bool live;
		// The normal end calls unlink and finish itself with a repaint between them, and the
		// destructor calls both again. These flags make each take effect once.
		bool unlinked = false;
		bool finished = false;
		void unlink() {
			if (unlinked) {
				return;
			}
			unlinked = true;
			// The pointer is touched only while it is still the current one, since it may have
			// been replaced during the run.
			if (pointer != nullptr && Pointer_cursor::current() == pointer) {
				pointer->hide();
			}
			handler.remove_gump(gump);
			gump->free_layer_textures();
			if (shape_changed && pointer != nullptr && Pointer_cursor::current() == pointer) {
				pointer->set_shape(saved_shape);
			}
		}
		void finish() {
			if (finished) {
				return;
			}
			finished = true;
			if (!live) {
				if (Timer_queue* queue = gump_handler_modal_game_time()) {
					// Something inside the run may have resumed the queue already, so it is
					// resumed only while it is still paused.
					if (queue->is_paused()) {
						queue->resume(Ticks::now_ms());
					}
				}
			}
			// set_modal_depth lets others change the depth during a run, hence the floor at 0.
			handler.modal_depth = std::max(0, handler.modal_depth - 1);
			if (handler.modal_depth == 0) {
				guest_modal_hold(false);
			}
		}
		~Run_end() {
			unlink();
			finish();
			handler.background = nullptr;
		}
	} run_end{*this, gump, pointer, saved_shape, shape_changed, live};

	{
		// The scope ends before the repaint, so gumps closed by this first pass are unlinked and,
		// unless an outer scope is open, deleted before painting.
		const Event_scope scope(*this);
		gump->run();
	}
	gump_handler_modal_repaint(gwin, overlay);
	if (pointer != nullptr) {
		pointer->show();
	}
	gump_handler_modal_show_painted(gwin);
	if (touchui != nullptr) {
		touchui->gump_opened();
	}

	bool result = true;
	for (;;) {
		// Tested before any wait, because the first run() above may already have finished the
		// gump.
		if (gump->is_done()) {
			break;
		}
		if (controller_tick_hook != nullptr) {
			controller_tick_hook();
		}
		wait_for_event();
		if (live) {
			modal_loop_pass();
		} else {
			serve_guests_during_modal();
		}
		// The pointer stays hidden while events and repaints change the picture, and is shown
		// again just before the cycle's result is presented.
		if (pointer != nullptr) {
			pointer->hide();
		}
		pointer_moved = false;
		bool last_handled = false;
		bool cancelled = false;
		SDL_Event event;
		// Once the gump is done, the events still queued are left for whoever polls next.
		while (!gump->is_done() && SDL_PollEvent(&event)) {
			if (controller_event_hook != nullptr) {
				controller_event_hook(event, 1);
			}
			// One scope for each event: gumps it closes are deleted before the next event. In a
			// run started from another gump's event the outer scope is still open, and deletion
			// waits for that.
			const Event_scope scope(*this);
			last_handled = handle_modal_event(gump, event);
			if (!last_handled) {
				cancelled = true;
				break;
			}
		}
		if (cancelled) {
			result = false;
			break;
		}
		if (!gump->is_done()) {
			bool wants_paint = false;
			{
				const Event_scope scope(*this);
				wants_paint = gump->run();
			}
			// An event that does not cancel leaves last_handled true, so a cycle that took an
			// event repaints fully even when run() asks for nothing.
			if (wants_paint || (gwin != nullptr && gwin->get_dirty().w > 0) || last_handled) {
				gump_handler_modal_repaint(gwin, overlay);
			}
		}
		if (gwin != nullptr) {
			gwin->cycle_palette_colours();
		}
		if (pointer != nullptr) {
			pointer->show();
		}
		if (gwin != nullptr && gwin->was_painted()) {
			gump_handler_modal_show_painted(gwin);
		} else if (pointer_moved && pointer != nullptr && win != nullptr) {
			// Only the pointer moved, so just its rectangle is presented, with a margin of one
			// pixel on each side. At x 100 with hot spot 3 and width 16 that is x 96, width 18.
			win->show(pointer->get_x() - pointer->get_hot_x() - 1, pointer->get_y() - pointer->get_hot_y() - 1,
			          pointer->get_image_width() + 2, pointer->get_image_height() + 2);
		}
		if (quit_requested()) {
			quit_state = 1;
		}
		// Leaving here because of quitting keeps the result true; only a cancelling event makes it
		// false.
		if (gump->is_done() || quit_state != 0) {
			break;
		}
	}

	// The gump has to be out of the list before the last repaint, or it would be painted once
	// more.
	run_end.unlink();
	if (gwin != nullptr) {
		// finish has not run yet, so the depth still counts this run: 1 is the outermost, 2 a run
		// inside another. For the inner one the dirty area makes the outer loop repaint in its
		// next cycle.
		if (modal_depth < 2) {
			gwin->paint_all();
			gwin->set_painted();
			gump_handler_modal_show_painted(gwin);
		} else {
			// The outer run repaints.
			gwin->set_all_dirty();
		}
	}
	run_end.finish();
	if (touchui != nullptr) {
		const bool menu = gwin != nullptr && gwin->is_game_menu_running();
		if (!menu) {
			touchui->modal_ended();
		}
		const Usecode_machine* usecode = gwin != nullptr ? gwin->get_usecode() : nullptr;
		// The touch controls learn that gumps are closed only when no modal run, game menu or
		// conversation face remains, and any ordinary gump still open does not hold up the game.
		if (modal_depth == 0 && !menu && (usecode == nullptr || usecode->faces_shown() == 0) &&
		    (!gumps_open(true) || dont_pause_game || friend_mode_active())) {
			touchui->gumps_closed();
		}
	}
	return result;
}

bool Gump_handler::handle_modal_event(Modal_gump* gump, const SDL_Event& original) {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin != nullptr ? gwin->get_win() : nullptr;
	// The copy is converted to render coordinates; the shortcut bar gets the original event
	// further down.
	SDL_Event event = original;
	if (win != nullptr && win->get_renderer() != nullptr) {
		SDL_ConvertEventToRenderCoordinates(win->get_renderer(), &event);
	}
	// The game point and the point in the gump's own (layer) coordinates.
	int game_x = 0;
	int game_y = 0;
	int gx = 0;
	int gy = 0;
	const auto locate = [&](float x, float y) {
		window_to_game(gwin, x, y, game_x, game_y);
		translate_point(gump, game_x, game_y, gx, gy);
	};
	Pointer_cursor* pointer = Pointer_cursor::current();

	switch (event.type) {
	case SDL_EVENT_QUIT:
		if (quit_prompt_open) {
			// The system asks again while its question stands: it insists
			// (a shutdown, a supervisor), and the program ends in order
			// rather than being killed in the middle of the question.
			quit_state = 1;
			return false;
		}
		// A yes gives false, which ends this run as cancelled; a no counts as a handled event.
		return !ask_quit(nullptr);
	case SDL_EVENT_WINDOW_CLOSE_REQUESTED:
		// Unlike SDL_EVENT_QUIT, a close request while the question is open is simply swallowed.
		if (quit_prompt_open) {
			return true;
		}
		return !ask_quit(nullptr);
	case SDL_EVENT_KEY_DOWN:
	case SDL_EVENT_TEXT_INPUT: {
		int key = 0;
		int chr = 0;
		translate_key_event(event, key, chr, false);
		if (event.type == SDL_EVENT_KEY_DOWN) {
			const SDL_Keymod mod = event.key.mod;
			const bool alt = (mod & SDL_KMOD_ALT) != 0;
			const bool gui = (mod & SDL_KMOD_GUI) != 0;
			// The bound screenshot key too: the save dialog and the game
			// menu are worth a picture as much as the world.
			if (is_screenshot_key(event.key)) {
				take_screenshot(true);
				return true;
			}
			if (key == SDLK_X && (alt || gui) && !quit_prompt_open) {
				return !ask_quit(nullptr);
			}
		}
		if (gump->key_down(key, chr)) {
			return true;
		}
		// Escape cancels only when the gump did not take it; other keys it leaves are dropped.
		return key != SDLK_ESCAPE;
	}
	case SDL_EVENT_KEY_UP:
	case SDL_EVENT_TEXT_EDITING:
		return true;
	case SDL_EVENT_MOUSE_MOTION:
		// Motion that SDL makes up from touches carries SDL_TOUCH_MOUSEID. Motion from a real
		// mouse ends the touch state, so the next finger counts as a new touch.
		if (event.motion.which != SDL_TOUCH_MOUSEID) {
			touch_active = false;
		}
		locate(event.motion.x, event.motion.y);
		if (pointer != nullptr) {
			int px = game_x;
			int py = game_y;
			pointer->move(px, py);
		}
		pointer_moved = true;
		if ((event.motion.state & SDL_BUTTON_LMASK) != 0) {
			// A gump being dragged gets game points, the same space as the anchor set on the left
			// press; otherwise its widgets get points in its own coordinates.
			if (gump->is_dragging()) {
				gump->mouse_drag(game_x, game_y);
			} else {
				gump->mouse_drag(gx, gy);
			}
		}
		return true;
	case SDL_EVENT_MOUSE_BUTTON_DOWN:
		if (ShortcutBar_gump::self != nullptr && ShortcutBar_gump::self->handle_event(original)) {
			return true;
		}
		locate(event.button.x, event.button.y);
		switch (event.button.button) {
		case SDL_BUTTON_LEFT:
			gump->mouse_down(gx, gy, 1);
			gump->set_drag_anchor(game_x, game_y);
			break;
		case SDL_BUTTON_MIDDLE:
			// With the third-button setting on, a middle press the gump does not take acts as
			// Return.
			if (!gump->mouse_down(gx, gy, 2) && gwin != nullptr && gwin->get_mouse3rd()) {
				gump->key_down(SDLK_RETURN, SDLK_RETURN);
			}
			break;
		case SDL_BUTTON_RIGHT:
			right_press = true;
			gump->mouse_down(gx, gy, 3);
			break;
		default:
			gump->mouse_down(gx, gy, 0);
			break;
		}
		return true;
	case SDL_EVENT_MOUSE_BUTTON_UP:
		if (ShortcutBar_gump::self != nullptr && ShortcutBar_gump::self->handle_event(original)) {
			return true;
		}
		locate(event.button.x, event.button.y);
		switch (event.button.button) {
		case SDL_BUTTON_LEFT:
			if (gump->is_dragging()) {
				gump->mouse_up(game_x, game_y, 1);
			} else {
				gump->mouse_up(gx, gy, 1);
			}
			return true;
		case SDL_BUTTON_RIGHT:
			// A release counts only after a press that came through this handler. Without this,
			// letting go of a button held since before the gump opened could close it at once.
			if (!right_press) {
				return true;
			}
			right_press = false;
			if (!gump->mouse_up(gx, gy, 3)) {
				// A release the gump does not take cancels the run when right clicks close gumps.
				return !right_click_closes;
			}
			return true;
		case SDL_BUTTON_MIDDLE:
			gump->mouse_up(gx, gy, 2);
			return true;
		default:
			gump->mouse_up(gx, gy, 0);
			return true;
		}
	case SDL_EVENT_MOUSE_WHEEL:
		if (pointer != nullptr) {
			translate_point(gump, pointer->get_x(), pointer->get_y(), gx, gy);
		}
		if (event.wheel.y > 0) {
			gump->mouse_wheel_up(gx, gy);
		} else if (event.wheel.y < 0) {
			gump->mouse_wheel_down(gx, gy);
		}
		return true;
	case SDL_EVENT_FINGER_DOWN:
		// set_painted makes the loop present the whole picture in this cycle even if nothing else
		// was painted.
		if (!touch_active && event.tfinger.fingerID != 0) {
			touch_active = true;
			if (gwin != nullptr) {
				gwin->set_painted();
			}
		}
		return true;
	case SDL_EVENT_FINGER_MOTION: {
		two_finger_count = touch_finger_count != nullptr ? touch_finger_count(event.tfinger.touchID) : 0;
		if (two_finger_count >= 2 && event.tfinger.dy != 0) {
			locate(event.tfinger.x, event.tfinger.y);
			// A two-finger move is first offered as a press of button 0 under the finger; if the
			// gump does not take it, it becomes one wheel step at the pointer.
			if (gump->mouse_down(gx, gy, 0)) {
				return true;
			}
			if (pointer != nullptr) {
				translate_point(gump, pointer->get_x(), pointer->get_y(), gx, gy);
			}
			if (event.tfinger.dy > 0) {
				gump->mouse_wheel_down(gx, gy);
			} else {
				gump->mouse_wheel_up(gx, gy);
			}
		}
		return true;
	}
	default:
		if (event.type == TouchUI::get_event_type() && event.user.code == 1 && event.user.data1 != nullptr) {
			gump->text_input(static_cast<const char*>(event.user.data1));
			// The event hands over its text, which is freed here, so text_input must not keep the
			// address.
			SDL_free(event.user.data1);
		}
		return true;
	}
}
