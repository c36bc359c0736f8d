#ifndef LNTF_GAME_CLOUDS_EFFECT_H
#define LNTF_GAME_CLOUDS_EFFECT_H

#include "game/effects.h"

#include <memory>
#include <utility>
#include <vector>

class Cloud_sprite;
class Shape_frame;

// Clouds drifting over the view with one wind. Every number but 6 is
// overcast: it darkens the clock's palette for its life.
class Clouds_effect : public Weather_effect {
public:
	// Weather 5 or 6 from eggs, -1 as a part of other weather.
	Clouds_effect(int duration, int delay, Game_object* egg, int weather);
	~Clouds_effect() override;

	void on_timer(uint64_t now, uintptr_t udata) override;
	// Not under a roof, nor while a gump is open.
	void paint() override;

	bool is_overcast() const { return overcast; }
	const std::vector<std::unique_ptr<Cloud_sprite>>& get_clouds() const { return clouds; }

	// Where a cloud comes back into a view of w x h pixels (relative to its
	// top-left corner): just outside the side its wind blows from. The frame
	// may be null (no extents).
	static std::pair<int, int> random_entry_point(const Cloud_sprite& cloud, const Shape_frame* frame, int w, int h);

private:
	bool overcast;
	std::vector<std::unique_ptr<Cloud_sprite>> clouds;
};

#endif
