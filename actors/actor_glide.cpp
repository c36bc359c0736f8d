#include "actors/actor.h"

#include "files/ticks.h"

bool Actor::glide_offset(int& dx, int& dy) const {
	dx = 0;
	dy = 0;
	if (glide_ms <= 0) {
		return false;
	}
	const uint32_t elapsed = static_cast<uint32_t>(Ticks::now_ms()) - glide_start;
	if (elapsed >= static_cast<uint32_t>(glide_ms)) {
		return false;
	}
	const int64_t left = glide_ms - static_cast<int64_t>(elapsed);
	dx = static_cast<int>(left * glide_dx / glide_ms);
	dy = static_cast<int>(left * glide_dy / glide_ms);
	return dx != 0 || dy != 0;
}
