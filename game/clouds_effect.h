#ifndef LNTF_GAME_CLOUDS_EFFECT_H
#define LNTF_GAME_CLOUDS_EFFECT_H

#include "game/effects.h"

#include <utility>

class Cloud_sprite;
class Shape_frame;

// Cloudy weather: the clouds drifting over the view.
class Clouds_effect : public Weather_effect {
public:
	// Weather 5 or 6.
	Clouds_effect(int duration, int delay, Game_object* egg, int weather) : Weather_effect(weather, duration, delay, egg) {}

	// Where a cloud comes back into a view of w x h pixels (relative to its
	// top-left corner): just outside the side its wind blows from. The frame
	// may be null (no extents).
	static std::pair<int, int> random_entry_point(const Cloud_sprite& cloud, const Shape_frame* frame, int w, int h);
};

#endif
