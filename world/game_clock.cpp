/*
 * Keeps the game's time and picks the palette that goes with it. A timer step adds ticks, carries
 * them into minutes, hours and days, runs the hourly events and puts itself back on the queue.
 * Changes of hour, light or weather lead to set_palette, which works out the wanted palette and
 * the one shown before, then switches at once, starts a blend that follows game time, or starts a
 * short fade in real time. The previous_ fields link one choice to the next, so they must be
 * updated with each choice. The real-time fade moves on only when fade_palette_step is called.
 */
#include "world/game_clock.h"

#include "actors/actor.h"
#include "files/file_spec.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "shapes/palette.h"
#include "shapes/palette_blend.h"
#include "tools/cheat.h"

#include <cstdint>

namespace {
constexpr int minutes_per_hour = 60;
constexpr int hours_per_day = 24;
constexpr int hours_per_period = 3;
constexpr int fade_ms = 600;
constexpr int fade_steps = 30;
constexpr int quick_blend_steps = 20;
constexpr int hourly_blend_steps = 60;

// The palettes of palettes.flx the clock chooses among.
enum Palette_number {
	pal_day = 0,
	pal_dusk = 1,
	pal_night = 2,
	pal_invisible = 3,
	pal_clouds = 4,
	pal_fog = 5,
	pal_spell = 6,
	pal_dim_light = 7,
	pal_light = 11,
	pal_bright_light = 12,
};

// The palette of a source of light in a dark period, by its level.
int light_palette(int level) {
	// Level 223 gives 7, 224 and 639 give 11, and 640 gives 12. Callers deal with level 0, no
	// light, before coming here.
	if (level < 224) {
		return pal_dim_light;
	}
	return level < 640 ? pal_light : pal_bright_light;
}

// Rounds down, also for negative numbers, where plain division rounds towards zero. For -5 and 60
// the quotient is -1 and floor_mod gives 55, so five minutes before the hour is minute 55 of the
// previous one.
int64_t floor_div(int64_t a, int64_t b) {
	const int64_t q = a / b;
	return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t floor_mod(int64_t a, int64_t b) {
	return a - floor_div(a, b) * b;
}

// The party as listed at this moment, for use within one call; without a game window it is empty.
struct Party {
	Actor* members[9] = {};
	int count = 0;
	explicit Party(const Game_window* gwin) {
		if (gwin != nullptr) {
			count = gwin->list_party_members(members, true);
		}
	}
};
} // namespace

Game_clock::Game_clock(Timer_queue* queue_) : queue(queue_) {}

Game_clock::~Game_clock() {
	// Repeats until no entry for this clock is left, as the queue would otherwise call a destroyed
	// object. A failed remove ends the loop.
	while (queue != nullptr && in_queue() && queue->remove(this)) {
	}
}

void Game_clock::set_time_rate(int rate) {
	time_rate = rate < 1 ? 1 : (rate > INT16_MAX ? INT16_MAX : rate);
}

void Game_clock::hour_passed() {
	// Subtracts an hour instead of setting 0, so surplus minutes carry over: 61 becomes 1.
	minute -= minutes_per_hour;
	if (++hour >= hours_per_day) {
		hour -= hours_per_day;
		++day;
	}
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	gwin->refresh_all_npc_schedules();
	const Party party(gwin);
	for (int i = 0; i < party.count; i++) {
		party.members[i]->consume_food();
	}
	gwin->update_npc_schedules(hour, true);
}

void Game_clock::on_timer(uint64_t now, uintptr_t udata) {
	Game_window* gwin = udata != 0 ? reinterpret_cast<Game_window*>(udata) : Game_window::get_instance();
	if (!time_held) {
		const int old_hour = hour;
		const bool stopped = gwin != nullptr && gwin->time_stop_remaining() > 0;
		if (!stopped && !cheat.map_edit_mode) {
			const int old_minute = minute;
			// Ticks left over carry to the next step. With a rate of 60 and tick at 10, the sum 70
			// adds 2 minutes and leaves 20.
			tick += time_rate;
			minute += tick / ticks_per_minute;
			tick %= ticks_per_minute;
			// Temperatures are updated once per step in which the minute changed, not once for
			// each minute passed.
			if (minute != old_minute) {
				const Party party(gwin);
				const Actor* avatar = gwin != nullptr ? gwin->get_main_actor() : nullptr;
				const bool freezing = avatar != nullptr && avatar->get_flag(37);
				for (int i = 0; i < party.count; i++) {
					party.members[i]->update_temperature(freezing);
				}
			}
		}
		// A high rate can pass several hours in one step, and each needs its own events: 32767
		// ticks are 1310 minutes.
		while (minute >= minutes_per_hour) {
			hour_passed();
		}
		// A false result means the blend is over. It is freed first, so that set_palette chooses
		// afresh instead of carrying on with it.
		if (transition && !transition->advance_to(hour, minute, tick)) {
			transition.reset();
			set_palette(false);
		} else if (hour != old_hour) {
			set_palette(false);
		}
	}
	const int delay = gwin != nullptr ? gwin->get_frame_delay() : 200;
	if (queue != nullptr) {
		// Queued again even while time is held or stopped; without this the clock would not start
		// again later.
		queue->add(now + static_cast<uint64_t>(delay), this, udata);
	}
}

// On a faded-out screen the palette is selected but not applied, so the screen stays dark.
void Game_clock::select_now(int palette) {
	Screen_palette* pal = Game_window::get_instance()->get_pal();
	pal->select_palette(palette, -1, true);
	if (!pal->is_faded_out()) {
		pal->apply(true);
	}
}

void Game_clock::set_palette(bool faded) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->get_pal() == nullptr) {
		return;
	}
	Screen_palette* pal = gwin->get_pal();

	// The looks: invisible (e), infravision (g), and whether to show the
	// choice at once (d).
	const bool infravision = gwin->special_light_flag() != 0;
	const Actor* avatar = gwin->get_main_actor();
	bool invisible_look = false;
	bool infravision_look = false;
	bool at_once = false;
	if (avatar == nullptr) {
		infravision_look = infravision;
		at_once = true;
	} else if (!avatar->get_flag(0)) {
		// With infravision already on, at_once stays false, so repeated calls do not force the
		// palette again.
		if (infravision) {
			infravision_look = true;
			at_once = faded || !previous_infravision;
		}
	} else if (faded) {
		invisible_look = true;
		infravision_look = infravision;
		at_once = true;
	} else if (infravision) {
		invisible_look = infravision_look = true;
		at_once = !previous_infravision || !previous_invisible;
	} else {
		invisible_look = true;
		at_once = !previous_invisible;
	}

	// The period's palette now (o) and the one it comes from (r).
	static const int now_by_hour[hours_per_day] = {2, 2, 2, 2, 1, 0, 0, 0, 0, 0, 0, 0,
	                                               0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2, 2};
	// Each entry is what now_by_hour has one hour earlier. At hour 5 the period is 0 and the one
	// before is 1, so the palette moves from dusk to day during that hour.
	static const int before_by_hour[hours_per_day] = {2, 2, 2, 2, 2, 1, 0, 0, 0, 0, 0, 0,
	                                                  0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2};
	const int dungeon = gwin->get_dungeon_level();
	int period = now_by_hour[hour];
	int before = before_by_hour[hour];
	// Coming out of a dungeon starts from night, even at noon. The value 255 means no choice was
	// made yet, and before hour 5 the table already gives night.
	if (previous_dungeon != 0 && previous_dungeon != 255 && hour >= 5) {
		before = pal_night;
	}
	// A dungeon is night at any hour. Entering one from outside by day keeps before at day, which
	// gives a change from day to night; moving between levels does not.
	if (dungeon != 0) {
		period = pal_night;
		if (hour < 5 || previous_dungeon != 0) {
			before = pal_night;
		}
	}
	const bool dark = period == pal_dusk || period == pal_night;

	const bool cloudy = clouds > 0;
	const bool foggy = fog > 0;
	const bool weather_changed = faded || cloudy != previous_clouds || foggy != previous_fog;
	// Fog wins over clouds, and either replaces the period's palette.
	const auto weather = [&](int palette) { return foggy ? int{pal_fog} : (cloudy ? int{pal_clouds} : palette); };

	const bool ambient = gwin->is_ambient_light();
	const bool spell = gwin->get_special_light() != 0;
	const int level = light_level;
	// The choice under ambient or spell light. Looks come first, and in the dark the weather does
	// not show.
	const auto rule_a = [&] {
		if (invisible_look) {
			return int{pal_invisible};
		}
		if (infravision_look) {
			return int{pal_day};
		}
		return dark ? int{pal_spell} : weather(period);
	};
	// The choice by light level alone. At night level 300 gives 11, while level 0 gives 2 even in
	// fog; at dusk with level 0, fog does show.
	const auto rule_p = [&] {
		if (invisible_look) {
			return int{pal_invisible};
		}
		if (infravision_look) {
			return int{pal_day};
		}
		if (level != 0) {
			return dark ? light_palette(level) : weather(period);
		}
		return period == pal_night ? int{pal_night} : weather(period);
	};

	int target;
	bool fade_now;
	if (faded) {
		fade_now = true;
		target = ambient || spell ? rule_a() : rule_p();
	} else if (dark || before == pal_dusk || before == pal_night) {
		const bool changed = level != previous_light_level || dungeon != previous_dungeon;
		if (ambient) {
			fade_now = changed || !previous_light_flag;
			target = rule_a();
		} else {
			fade_now = changed || previous_light_flag != spell;
			target = spell ? rule_a() : rule_p();
		}
	} else {
		// In full daylight a change of light alone starts no fade.
		fade_now = false;
		if (ambient) {
			target = invisible_look ? int{pal_invisible} : (infravision_look ? int{pal_day} : weather(period));
		} else {
			target = spell ? rule_a() : rule_p();
		}
	}

	// The palette shown before, from what was remembered of the last choice.
	int from;
	if (previous_invisible) {
		from = pal_invisible;
	} else if (previous_infravision) {
		from = pal_day;
	} else {
		const int overcast = previous_clouds ? int{pal_clouds} : before;
		const bool dim = before == pal_dusk || before == pal_night;
		if (previous_light_level != 0 || previous_light_flag) {
			if (dim) {
				from = previous_light_flag ? int{pal_spell} : light_palette(previous_light_level);
			} else {
				from = previous_fog ? int{pal_fog} : overcast;
			}
		} else if (before == pal_night) {
			from = pal_night;
		} else {
			from = previous_fog ? int{pal_fog} : overcast;
		}
	}

	// Stored after from is worked out of the old values, and before the first return below, so
	// that every way out leaves them matching this choice.
	previous_fog = foggy;
	previous_clouds = cloudy;
	previous_light_level = level;
	previous_light_flag = ambient || spell;
	previous_dungeon = dungeon;
	previous_invisible = invisible_look;
	previous_infravision = infravision_look;

	if (at_once || pal->is_faded_out()) {
		transition.reset();
		end_palette_fade(false);
		select_now(target);
		return;
	}
	if (weather_changed) {
		end_palette_fade(false);
		// One tick a step and 20 steps, counted from this moment.
		transition = std::make_unique<Palette_blend>(from, target, hour, minute, tick, 1, quick_blend_steps, hour,
		                                             minute, tick);
		return;
	}
	if (fade_now) {
		transition.reset();
		if (is_fading()) {
			// A fade already going to this palette is left running; starting it again on each call
			// would keep it from finishing.
			if (fade_target != target) {
				read_palettes(target);
			}
		} else if (pal->get_palette_number() == target) {
			select_now(target);
		} else {
			read_palettes(target);
		}
		return;
	}
	// A blend still running is kept, even if the target worked out above differs.
	if (transition) {
		if (transition->advance_to(hour, minute, tick)) {
			return;
		}
		transition.reset();
	}
	if (target == from) {
		if (!is_fading()) {
			select_now(target);
		}
		return;
	}
	end_palette_fade(false);
	// 60 steps of 25 ticks make one game hour. The last arguments are the hour's start, so a
	// choice made at 19:30 is tied to 19:00 and not to the moment it was made.
	transition = std::make_unique<Palette_blend>(from, target, hour, minute, tick, ticks_per_minute,
	                                             hourly_blend_steps, hour, 0, 0);
}

void Game_clock::set_light_level(int level) {
	light_level = level;
	set_palette(false);
}

void Game_clock::clouds_changed(bool on) {
	clouds += on ? 1 : -1;
	// More ends than starts must not hide the next clouds.
	if (clouds < 0) {
		clouds = 0;
	}
	set_palette(false);
}

void Game_clock::fog_changed(bool on) {
	if (hour >= 6 && hour <= 20) {
		fog += on ? 1 : -1;
		// A fog that began at night was never counted: its end must not
		// hide the next one.
		if (fog < 0) {
			fog = 0;
		}
	} else {
		// Outside hours 6 to 20 any change, a start as well as an end, clears the count.
		fog = 0;
	}
	set_palette(false);
}

void Game_clock::advance_time(int minutes) {
	const int old_hour = hour;
	tick = 0;
	// 7 minutes round to 0, 8 to 15, and -20 to -15. From 23:50, adding 20 adds 15: the total of
	// 65 gives minute 5, hour 0 and the next day.
	const int64_t rounded = floor_div(static_cast<int64_t>(minutes) + 7, 15) * 15;
	const int64_t total = minute + rounded;
	minute = static_cast<int>(floor_mod(total, minutes_per_hour));
	const int64_t hours = hour + floor_div(total, minutes_per_hour);
	hour = static_cast<int>(floor_mod(hours, hours_per_day));
	day = static_cast<int32_t>(day + floor_div(hours, hours_per_day));
	set_palette(false);
	// Schedules are updated once for the final hour. The hours passed over do not run hour_passed,
	// so no food is eaten for them.
	if (hour != old_hour) {
		if (Game_window* gwin = Game_window::get_instance()) {
			gwin->update_npc_schedules(hour, true);
		}
	}
}

void Game_clock::set_time(int32_t new_day, int new_hour, int new_minute, int new_tick) {
	const int old_hour = hour;
	day = new_day;
	// Values out of range wrap without carrying: hour 25 becomes 1 and the day stays as given.
	hour = static_cast<int>(floor_mod(new_hour, hours_per_day));
	minute = static_cast<int>(floor_mod(new_minute, minutes_per_hour));
	tick = static_cast<int>(floor_mod(new_tick, ticks_per_minute));
	if (transition && !transition->advance_to(hour, minute, tick)) {
		transition.reset();
		set_palette(false);
	} else if (hour != old_hour) {
		set_palette(false);
	}
}

void Game_clock::restart_at(int32_t new_day, int new_hour, int new_minute) {
	clouds = 0;
	fog = 0;
	drop_palette_state();
	day = new_day;
	// Stored as given. set_palette uses the hour as an index into its 24-entry tables, so it must
	// be from 0 to 23.
	hour = new_hour;
	minute = new_minute;
}

void Game_clock::skip_to_next_period() {
	minute = 0;
	tick = 0;
	// Hour 7 becomes 9, 9 becomes 12, and 22 becomes 24, which wraps to 0 of the next day.
	hour = hour / hours_per_period * hours_per_period + hours_per_period;
	if (hour >= hours_per_day) {
		hour -= hours_per_day;
		++day;
	}
	set_palette(false);
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return;
	}
	const Party party(gwin);
	for (int i = 0; i < party.count; i++) {
		party.members[i]->consume_food();
	}
	gwin->update_npc_schedules(hour, true);
	gwin->refresh_all_npc_schedules();
}

void Game_clock::read_palettes(int n) {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->get_pal() == nullptr) {
		return;
	}
	const Screen_palette* source = gwin->get_pal();
	// Starts from the colours on show, a running fade's first, so that a new target causes no
	// jump.
	if (fade_result) {
		source = fade_result.get();
	} else if (transition && transition->get_blended() != nullptr) {
		source = transition->get_blended();
	}
	// A copy is needed, because the source may be fade_result, which the next step replaces.
	fade_from = std::make_unique<Screen_palette>(*source);
	fade_to = std::make_unique<Screen_palette>();
	fade_to->load_from_file_or_patch(File_spec("<STATIC>/palettes.flx"), File_spec("<PATCH>/palettes.flx"), n);
	fade_target = n;
	fade_start = Ticks::now_ms();
	// No real step is -1, so the call below makes the first mixed palette at once.
	fade_step = -1;
	fade_palette_step();
}

void Game_clock::fade_palette_step() {
	if (!fade_to) {
		return;
	}
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->get_pal() == nullptr || gwin->get_pal()->is_faded_out()) {
		end_palette_fade(false);
		return;
	}
	const uint64_t now = Ticks::now_ms();
	const uint64_t elapsed = now > fade_start ? now - fade_start : 0;
	if (elapsed >= static_cast<uint64_t>(fade_ms)) {
		end_palette_fade(true);
		return;
	}
	// After 310 ms the step is 15. The highest is 29; the target itself is set by
	// end_palette_fade.
	const int step = static_cast<int>(elapsed * fade_steps / fade_ms);
	if (step != fade_step) {
		fade_step = step;
		fade_result = Palette_blend::blend_palettes(*fade_from, *fade_to, fade_steps, step, false);
		gwin->set_all_dirty();
	}
}

void Game_clock::end_palette_fade(bool apply) {
	// Read before the resets below clear them.
	const bool running = fade_to != nullptr;
	const int target = fade_target;
	fade_from.reset();
	fade_to.reset();
	fade_result.reset();
	fade_target = -1;
	fade_step = -1;
	Game_window* gwin = Game_window::get_instance();
	if (!running || target < 0 || !apply || gwin == nullptr || gwin->get_pal() == nullptr) {
		return;
	}
	Screen_palette* pal = gwin->get_pal();
	pal->select_palette(target, -1, false);
	if (!pal->is_faded_out()) {
		pal->apply(false);
	}
	gwin->set_all_dirty();
}

void Game_clock::drop_palette_state() {
	previous_light_level = 0;
	previous_light_flag = false;
	previous_infravision = false;
	previous_invisible = false;
	// Not 0 and not taken for a dungeon left behind, so the first choice inside a dungeon starts
	// from night and needs no change from day.
	previous_dungeon = 255;
	previous_clouds = false;
	previous_fog = false;
	transition.reset();
	end_palette_fade(false);
}

// The result belongs to the clock and is valid only until the fade or blend next changes.
const Screen_palette* Game_clock::get_current_palette() const {
	if (fade_to && fade_result) {
		return fade_result.get();
	}
	return transition ? transition->get_blended() : nullptr;
}
