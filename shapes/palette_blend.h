#ifndef LNTF_SHAPES_PALETTE_BLEND_H
#define LNTF_SHAPES_PALETTE_BLEND_H

#include "shapes/palette.h"

#include <memory>

// Moves the screen palette step by step from one palette to another as game
// time passes (night to day around dawn). The game clock advances it on each
// tick and drops it once advance_to gives false.
class Palette_blend {
public:
	// Palettes by number come from the game's palette archive, patch first.
	Palette_blend(int from, int to, int hour, int minute, int tick, int ticks_per_step, int steps, int start_hour,
	              int start_minute, int start_tick);
	Palette_blend(const Screen_palette& from, int to, int hour, int minute, int tick, int ticks_per_step, int steps,
	              int start_hour, int start_minute, int start_tick);
	Palette_blend(const Screen_palette& from, const Screen_palette& to, int hour, int minute, int tick,
	              int ticks_per_step, int steps, int start_hour, int start_minute, int start_tick);

	// Shows the palette of the step the game time falls in; true while the
	// blend is not complete.
	bool advance_to(int hour, int minute, int tick);
	// Step s of n between two palettes, already applied; owned by the caller.
	static std::unique_ptr<Screen_palette> blend_palettes(const Screen_palette& from, const Screen_palette& to,
	                                                      int steps, int step, bool repaint);

	const Screen_palette* get_blended() const { return blended.get(); }
	int get_current_step() const { return current_step; }

private:
	void init(int hour, int minute, int tick);

	Screen_palette start_palette;
	Screen_palette end_palette;
	std::unique_ptr<Screen_palette> blended;
	int current_step = 0;
	int max_steps;
	int start_hour;
	int start_minute;
	int start_tick;
	int ticks_per_step;
};

#endif
