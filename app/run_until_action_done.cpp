#include "actors/actor.h"
#include "app/main_loop.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "world/timer_queue.h"

#include <SDL3/SDL_timer.h>

void run_until_action_done(Actor* actor, int limit_ms) {
	Game_window* gwin = Game_window::get_instance();
	if (actor == nullptr || gwin == nullptr) {
		return;
	}
	const Actor_action* start = actor->get_action();
	const uint64_t end = Ticks::now_ms() + static_cast<uint64_t>(limit_ms > 0 ? limit_ms : 0);
	for (;;) {
		const uint64_t now = Ticks::now_ms();
		if (now >= end) {
			return;
		}
		gwin->get_tqueue()->activate(now);
		if (actor->get_action() != start) {
			return;
		}
		gwin->paint_dirty();
		SDL_Delay(1);
		if (Ticks::now_ms() == now) {
			return;
		}
	}
}
