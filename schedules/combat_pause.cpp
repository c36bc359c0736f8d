/*
 * Holds a fight by pausing the window's timer queue and lets it go on by resuming that queue.
 * combat_paused is the one record of the pause, which all three functions consult. combat_mode is
 * tested only when a pause starts, so one already on can still be ended after the setting changes.
 */
#include "schedules/combat_pause.h"

#include "files/ticks.h"
#include "friend/friend_play.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "schedules/combat_schedule.h"
#include "shapes/message_table.h"
#include "world/timer_queue.h"

bool combat_paused = false;

namespace {
constexpr int resumed_message = 816;
constexpr int paused_message = 817;

void centre_message(Game_window* gwin, int msg) {
	if (Effect_list* fx = gwin->get_effects()) {
		fx->center_text(Message_table::message_text(static_cast<uint32_t>(msg)));
	}
}
} // namespace

void toggle_combat_pause() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || !gwin->in_combat() || friend_mode_active()) {
		return;
	}
	if (combat_paused) {
		end_combat_pause();
		centre_message(gwin, resumed_message);
	} else if (combat_mode != 0) {
		if (Timer_queue* queue = gwin->get_tqueue()) {
			queue->pause(Ticks::now_ms());
		}
		centre_message(gwin, paused_message);
		combat_paused = true;
	}
}

void end_combat_pause() {
	Game_window* gwin = Game_window::get_instance();
	// Without the flag test, ending would resume a queue that no pause had stopped.
	if (gwin != nullptr && gwin->get_tqueue() != nullptr && combat_paused) {
		gwin->get_tqueue()->resume(Ticks::now_ms());
	}
	combat_paused = false;
}

void resume_combat_if_paused() {
	if (combat_paused) {
		end_combat_pause();
	}
}
