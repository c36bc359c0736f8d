/*
 * Holds the caller until an actor's current action ends, while the game goes on around it. Each
 * turn waits briefly for input, drains the event queue, runs the time queue and repaints. The loop
 * ends when the action changes, the wanted tile is reached, the actor's frame time drops to 0 or
 * the time limit runs out.
 */
#include "actors/actor.h"
#include "app/main_loop.h"
#include "app/pointer_cursor.h"
#include "app/screen_points.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "imagewin/image_window8.h"
#include "input/game_controller.h"
#include "objs/tile_pos.h"
#include "world/timer_queue.h"

#include <SDL3/SDL_events.h>

namespace {
constexpr uint32_t event_wait_ms = 10;
constexpr uint32_t paint_step_ms = 50;

uint32_t now_ticks() {
	return static_cast<uint32_t>(Ticks::now_ms());
}

// Waits until an event is pending or wait_ms of the engine clock passed.
void wait_for_event(uint32_t wait_ms) {
	const uint32_t start = now_ticks();
	for (;;) {
		SDL_PumpEvents();
		// Peeks without taking, so the event stays queued for the caller's own poll loop. The pump
		// before it is needed because peeping alone gathers no new events.
		if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_EVENT_FIRST, SDL_EVENT_LAST) > 0) {
			return;
		}
		if (now_ticks() - start >= wait_ms) {
			return;
		}
		Ticks::sleep_ms(1);
	}
}

bool on_tile(const Actor& actor, const Tile_pos* tile) {
	if (tile == nullptr) {
		return false;
	}
	const Tile_pos at = actor.get_tile_pos();
	return at.x == tile->x && at.y == tile->y && at.z == tile->z;
}

// Without a tile the position is not tested, and a limit of 0 or less means no limit. An actor
// whose frame time is 0 is not under way, so there is nothing to wait for.
void wait_for_walk(Actor* actor, const Tile_pos* tile, int limit_ms) {
	Game_window* gwin = Game_window::get_instance();
	if (actor == nullptr || gwin == nullptr || actor->get_frame_time() == 0) {
		return;
	}
	// Keeps the actor alive for the whole wait, since the hook and the time queue run other game
	// code between the tests.
	const Game_object_shared hold = actor->shared_from_this();
	const Actor_action* start_action = actor->get_action();
	Pointer_cursor* pointer = Pointer_cursor::current();
	const bool was_visible = pointer != nullptr && pointer->is_visible();
	const uint32_t start = now_ticks();
	const uint32_t limit = limit_ms > 0 ? static_cast<uint32_t>(limit_ms) : 0;
	uint32_t last_paint = start;
	bool limit_ran_out = false;
	while (actor->get_action() == start_action) {
		if (on_tile(*actor, tile) || limit_ran_out) {
			break;
		}
		if (controller_tick_hook != nullptr) {
			controller_tick_hook();
		}
		wait_for_event(event_wait_ms);
		if (pointer != nullptr) {
			pointer->hide();
		}
		bool pointer_moved = false;
		SDL_Event event;
		while (SDL_PollEvent(&event)) {
			// Only the mouse's position counts; keys and buttons are lost.
			if (event.type == SDL_EVENT_MOUSE_MOTION && pointer != nullptr) {
				int gx = 0;
				int gy = 0;
				window_point_to_game(event.motion.x, event.motion.y, gx, gy);
				pointer->move(gx, gy);
				pointer_moved = true;
			}
		}
		const uint32_t now = now_ticks();
		main_loop_state().last_poll_ticks = now;
		if (gwin->is_running()) {
			gwin->get_tqueue()->activate(now);
		}
		if (now - last_paint >= paint_step_ms || gwin->was_painted()) {
			gwin->paint_dirty();
			// Moves on in whole steps to keep the beat. With the last paint at 1000 and now at
			// 1130 it ends at 1100, so the next paint is due at 1150.
			while (now - last_paint >= paint_step_ms) {
				last_paint += paint_step_ms;
			}
		}
		if (pointer != nullptr) {
			pointer->show();
		}
		if (gwin->was_painted()) {
			gwin->show_if_painted();
		} else if (pointer_moved && pointer != nullptr) {
			if (Image_window8* win = gwin->get_win()) {
				// The pointer's rectangle grown by one pixel on each side.
				win->show(pointer->get_x() - pointer->get_hot_x() - 1, pointer->get_y() - pointer->get_hot_y() - 1,
				          pointer->get_image_width() + 2, pointer->get_image_height() + 2);
			}
		}
		if (actor->get_frame_time() == 0) {
			break;
		}
		// An unsigned difference: the wrap of the clock changes nothing.
		limit_ran_out = limit != 0 && now - start > limit;
	}
	// The loop shows the pointer each turn, so one that was hidden before is hidden again.
	if (!was_visible && pointer != nullptr) {
		pointer->hide();
	}
}
} // namespace

void run_until_action_done(Actor* actor, const Tile_pos& tile, int limit_ms) {
	wait_for_walk(actor, &tile, limit_ms);
}

void run_until_action_done(Actor* actor, int limit_ms) {
	wait_for_walk(actor, nullptr, limit_ms);
}
