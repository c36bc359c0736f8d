#include "shapes/palette_blend.h"

#include "game/gamewin.h"

#include <cstdint>
#include <cstring>

namespace {
constexpr int ticks_per_hour = 60 * 25;

void load_palette(Screen_palette& pal, int number) {
	pal.load_from_file_or_patch(File_spec("<STATIC>/palettes.flx"), File_spec("<PATCH>/palettes.flx"), number);
}

Screen_palette loaded(int number) {
	Screen_palette pal;
	load_palette(pal, number);
	return pal;
}
} // namespace

Palette_blend::Palette_blend(int from, int to, int hour, int minute, int tick, int ticks_per_step_, int steps,
                             int start_hour_, int start_minute_, int start_tick_)
    : start_palette(loaded(from)), end_palette(loaded(to)), max_steps(steps), start_hour(start_hour_),
      start_minute(start_minute_), start_tick(start_tick_), ticks_per_step(ticks_per_step_) {
	init(hour, minute, tick);
}

Palette_blend::Palette_blend(const Screen_palette& from, int to, int hour, int minute, int tick, int ticks_per_step_,
                             int steps, int start_hour_, int start_minute_, int start_tick_)
    : start_palette(from), end_palette(loaded(to)), max_steps(steps), start_hour(start_hour_),
      start_minute(start_minute_), start_tick(start_tick_), ticks_per_step(ticks_per_step_) {
	init(hour, minute, tick);
}

Palette_blend::Palette_blend(const Screen_palette& from, const Screen_palette& to, int hour, int minute, int tick,
                             int ticks_per_step_, int steps, int start_hour_, int start_minute_, int start_tick_)
    : start_palette(from), end_palette(to), max_steps(steps), start_hour(start_hour_), start_minute(start_minute_),
      start_tick(start_tick_), ticks_per_step(ticks_per_step_) {
	init(hour, minute, tick);
}

void Palette_blend::init(int hour, int minute, int tick) {
	advance_to(hour, minute, tick);
}

std::unique_ptr<Screen_palette> Palette_blend::blend_palettes(const Screen_palette& from, const Screen_palette& to,
                                                              int steps, int step, bool repaint) {
	auto result = std::make_unique<Screen_palette>();
	if (steps <= 0) {
		// A blend of no steps is already at its end.
		std::memcpy(result->colours, to.colours, sizeof result->colours);
	} else if (from.fades_enabled) {
		// A step outside the blend would run past an end palette and wrap
		// the components round; the nearer end is as far as a blend goes.
		step = step < 0 ? 0 : (step > steps ? steps : step);
		for (int i = 0; i < 768; i++) {
			const int64_t a = from.colours[i];
			const int64_t b = to.colours[i];
			result->colours[i] = static_cast<uint8_t>(a + static_cast<int64_t>(step) * (b - a) / steps);
		}
	} else {
		const bool first_half = 2 * static_cast<int64_t>(step) < steps;
		std::memcpy(result->colours, first_half ? from.colours : to.colours, sizeof result->colours);
	}
	std::memset(result->fade_colours, 0, sizeof result->fade_colours);
	result->border_in_255 = true;
	result->from_static_palettes = from.from_static_palettes && to.from_static_palettes;
	result->brightness = from.brightness;
	result->apply(repaint);
	return result;
}

bool Palette_blend::advance_to(int hour, int minute, int tick) {
	const int64_t now = (static_cast<int64_t>(hour) * 60 + minute) * 25 + tick;
	const int64_t start = (static_cast<int64_t>(start_hour) * 60 + start_minute) * 25 + start_tick;
	int64_t elapsed = now - start;
	if (elapsed < 0) {
		// A time before the start counts from the same minute an hour later.
		elapsed %= ticks_per_hour;
		if (elapsed < 0) {
			elapsed += ticks_per_hour;
		}
	}
	Game_window* gwin = Game_window::get_instance();
	if (gwin && gwin->get_pal() && gwin->get_pal()->is_faded_out()) {
		return false;
	}
	// Past its end the blend stays on the end palette rather than running on
	// beyond it; no step length means there is nothing left to step through.
	int64_t step = ticks_per_step > 0 ? elapsed / ticks_per_step : max_steps;
	if (step > max_steps) {
		step = max_steps;
	}
	if (step < 0) {
		step = 0;
	}
	if (!blended || step != current_step) {
		current_step = static_cast<int>(step);
		blended = blend_palettes(start_palette, end_palette, max_steps, current_step, true);
	}
	if (blended) {
		blended->apply(false);
		if (gwin) {
			gwin->set_painted();
		}
	}
	return current_step < max_steps;
}
