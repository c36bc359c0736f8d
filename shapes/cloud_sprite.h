#ifndef LNTF_SHAPES_CLOUD_SPRITE_H
#define LNTF_SHAPES_CLOUD_SPRITE_H

#include "shapes/shapeid.h"

#include <cstdint>

class Game_window;

// One cloud of cloudy weather: a shape drifting across the view with the
// wind, which after a number of moves leaves and comes back in from the
// windward side after a pause.
class Cloud_sprite : public ShapeID {
public:
	// Not yet in the view: its first drift places it.
	Cloud_sprite(int shape, int frame, int file, int step_x, int step_y, int moves_per_pass)
	    : ShapeID(shape, frame, file), step_x(static_cast<int16_t>(step_x)), step_y(static_cast<int16_t>(step_y)),
	      moves_per_pass(moves_per_pass) {}

	// One move at time now (ms), dirtying where the cloud was and is.
	void drift(Game_window* gwin, uint32_t now, int view_width, int view_height);

	int get_world_x() const { return world_x; }
	int get_world_y() const { return world_y; }
	void set_world_pos(int x, int y) {
		world_x = x;
		world_y = y;
	}
	int get_step_x() const { return step_x; }
	int get_step_y() const { return step_y; }
	int get_moves_left() const { return moves_left; }
	void set_moves_left(int moves) { moves_left = moves; }
	uint32_t get_next_start() const { return next_start; }
	void set_next_start(uint32_t ms) { next_start = ms; }

	// The pause counter shared by all clouds, for tests that replay a pass.
	static void reset_pause_counter();

private:
	int32_t world_x = 0;
	int32_t world_y = 0;
	int16_t step_x;
	int16_t step_y;
	int32_t moves_left = -1;
	int32_t moves_per_pass;
	uint32_t next_start = 0;
};

#endif
