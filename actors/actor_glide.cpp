#include "actors/actor.h"
#include "files/ticks.h"
#include "game/gamewin.h"

// The glide lasts the actor's step time, or a standard step without one; the
// window repaints the actor's old and new areas every pass until it ends.
void Actor::begin_step_glide(const Tile_pos&, int dx, int dy) {
	Game_window* gwin = Game_window::get_instance();
	glide_dx = dx;
	glide_dy = dy;
	glide_start = static_cast<uint32_t>(Ticks::now_ms());
	glide_ms = frame_time > 0 ? frame_time : (gwin != nullptr ? gwin->get_std_delay() : 200);
	if (gwin != nullptr) {
		gwin->add_gliding_actor(this);
	}
}

bool Actor::glide_offset(int& dx, int& dy) const {
	dx = 0;
	dy = 0;
	if (glide_ms <= 0) {
		return false;
	}
	// Unsigned: a glide that began before the tick wrapped ends on time.
	const uint32_t elapsed = static_cast<uint32_t>(Ticks::now_ms()) - glide_start;
	const auto length = static_cast<uint32_t>(glide_ms);
	if (elapsed >= length) {
		return false;
	}
	const auto left = static_cast<int64_t>(length - elapsed);
	dx = static_cast<int>(glide_dx * left / glide_ms);
	dy = static_cast<int>(glide_dy * left / glide_ms);
	return true;
}
