/*
 * Timed weather and lightning: a base effect turns delay and duration into a start and a stop
 * time, and each effect keeps itself going by queueing one tick after another. Storms, sparkles
 * and fog are holders that wait for their end, while separate parts in the effect list do the
 * visible work. Clouds and fog tell the game clock when they come, and their destructors must tell
 * it when they go. One flag shared by the lightning effects keeps their flashes from overlapping.
 */
#include "files/random.h"
#include "game/clouds_effect.h"
#include "game/effects.h"
#include "game/effects_audio.h"
#include "game/effects_detail.h"
#include "game/effects_rain.h"
#include "game/gamewin.h"
#include "audio/audio.h"
#include "gumps/gump_handler.h"
#include "objs/game_object.h"
#include "shapes/cloud_sprite.h"
#include "shapes/palette.h"
#include "world/game_clock.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

using namespace effects_detail;

namespace {
bool lightning_flash = false;

Game_clock* game_clock() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_clock() : nullptr;
}

// The egg position is set before the part is handed over. With no effect list to take it, the part
// is destroyed on return.
void add_part(std::unique_ptr<Weather_effect> part, const Tile_pos& egg_pos) {
	part->set_egg_pos(egg_pos);
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && gwin->get_effects() != nullptr) {
		gwin->get_effects()->add_effect(std::move(part));
	}
}

// Open sky over the camera actor and no gump in the way.
bool sky_visible() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr && gwin->get_roof_lift() > 30 &&
	       (gwin->get_gump_handler() == nullptr || !gwin->get_gump_handler()->gumps_open());
}
} // namespace

int particle_random() {
	return Random::between(0, INT_MAX);
}

// ---- Weather ----

Weather_effect::Weather_effect(int duration, int delay, int number, Game_object* egg) : weather(number) {
	const int64_t start = static_cast<int64_t>(now()) + std::max(delay, 0);
	// A unit of duration is 25 standard delays, counted from the start, so a delay does not
	// shorten the effect. If std_delay() gave 100, a duration of 4 would end 10000 after the
	// start.
	const int64_t stop = start + static_cast<int64_t>(duration) * 25 * std_delay();
	stop_time = static_cast<uint64_t>(std::max<int64_t>(stop, 0));
	if (egg != nullptr) {
		egg_pos = egg->get_tile_pos();
	}
	queue(this, static_cast<uint64_t>(start));
}

bool Weather_effect::out_of_range(const Tile_pos& avpos, int dist) const {
	// An x of -1 marks weather without an egg, which no distance puts out of range.
	if (egg_pos.x == -1) {
		return false;
	}
	return folded_distance(egg_pos, avpos) >= dist;
}

void Holder_weather::on_timer(uint64_t t, uintptr_t udata) {
	if (first_tick) {
		first_tick = false;
		// A holder needs just two ticks, one at its start and one at its end. With a zero or
		// negative duration the stop time may already be past, and t + 1 still puts the second
		// tick after the first.
		queue(this, std::max(stop_time, t + 1), udata);
		return;
	}
	set_all_dirty();
	end_effect();
}

Storm_effect::Storm_effect(int duration, int delay, Game_object* egg) : Holder_weather(duration, delay, 2, egg) {
	add_part(std::make_unique<Clouds_effect>(duration + 1, delay, nullptr, -1), egg_pos);
	const int c = Random::below(1000);
	// Rain and lightning share the random c, so the lightning does not start ahead of the rain:
	// with c at 400 the rain starts 420 from now and the lightning at 420 or later. The rain
	// begins with no particles and grows.
	add_part(std::make_unique<Rain_drops>(duration + 2, c + 20, 0, true, -1), egg_pos);
	add_part(std::make_unique<Lightning_effect>(duration - 2, c + Random::below(500) + 20), egg_pos);
}

Snowstorm_effect::Snowstorm_effect(int duration, int delay, Game_object* egg)
    : Holder_weather(duration, delay, 1, egg) {
	add_part(std::make_unique<Clouds_effect>(duration + 1, delay, nullptr, -1), egg_pos);
	add_part(std::make_unique<Snow_flakes>(duration + 2, Random::below(1000) + 20, 0, true, -1), egg_pos);
}

Sparkle_effect::Sparkle_effect(int duration, int delay, Game_object* egg) : Holder_weather(duration, delay, 3, egg) {
	add_part(std::make_unique<Sparkles>(duration, delay, 33, false, 3, 3), egg_pos);
}

Fog_effect::Fog_effect(int duration, int delay, Game_object* egg) : Holder_weather(duration, delay, 4, egg) {
	// The fog's particles stay with no egg: no distance check removes them.
	auto particles = std::make_unique<Sparkles>(duration, Random::below(1000) + 250, 100, false, -1);
	Game_window* gwin = Game_window::get_instance();
	if (gwin != nullptr && gwin->get_effects() != nullptr) {
		gwin->get_effects()->add_effect(std::move(particles));
	}
}

Fog_effect::~Fog_effect() {
	if (fog_on) {
		if (Game_clock* clock = game_clock()) {
			clock->fog_changed(false);
		}
	}
}

void Fog_effect::on_timer(uint64_t t, uintptr_t udata) {
	// The flag must be read before the base handler runs, because that clears it on the first
	// tick.
	if (first_tick) {
		if (Game_clock* clock = game_clock(); clock != nullptr && !fog_on) {
			clock->fog_changed(true);
			fog_on = true;
		}
	}
	Holder_weather::on_timer(t, udata);
}

// ---- Particles ----

namespace rain_detail {
int next_count(int count, uint64_t t, uint64_t end) {
	// The time left is taken as end - now, so that an end early in the
	// clock's count thins on time too.
	const uint64_t left = t < end ? end - t : 0;
	// With 2500 or more left the count grows by a small random step, below that it shrinks by a
	// larger one, and 0 stops the fall: 8 particles less a draw of 12 leave none. An empty sky may
	// still gain a few until the end.
	if (left >= 2500) {
		if (count < Rain_drops::max_particles) {
			count += Random::below(5);
		}
	} else if (count > 0) {
		count = std::max(0, count - Random::below(15));
	} else if (t < end) {
		count += Random::below(5);
	}
	return std::min(count, static_cast<int>(Rain_drops::max_particles));
}

bool particles_move(int kind) {
	return kind == 3 || sky_visible();
}

// Unlike particles_move, this does not ask about gumps, so with one open the rain stands still but
// is still painted.
bool particles_show(int kind) {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr && (kind == 3 || gwin->get_roof_lift() > 30);
}

View view() {
	Game_window* gwin = Game_window::get_instance();
	return {gwin->get_game_width(), gwin->get_game_height(), gwin->get_scrolltx() * 8, gwin->get_scrollty() * 8};
}

void particle_dirty(const ShapeID& sid, int x, int y) {
	frame_dirty(sid, x, y, 4, 5);
}

void draw(const ShapeID& sid, int x, int y) {
	draw_frame(sid, x, y);
}

void set_painted() {
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_painted();
	}
}

void finish_step(Weather_effect* effect, uint64_t t, uint64_t end, uintptr_t udata, bool& ended) {
	if (t < end) {
		queue(effect, t + 100, udata);
		ended = false;
		return;
	}
	ended = true;
	set_all_dirty();
	Game_window* gwin = Game_window::get_instance();
	// Taking the effect out of the list makes this function its owner, and it is destroyed on
	// return; one not in the list is deleted directly. Either way the caller must not touch the
	// effect after a step that ended it.
	std::unique_ptr<Special_effect> owned =
	    gwin != nullptr && gwin->get_effects() != nullptr ? gwin->get_effects()->take_effect(effect) : nullptr;
	if (!owned) {
		delete effect;
	}
}
} // namespace rain_detail

// ---- Clouds ----

Clouds_effect::Clouds_effect(int duration, int delay, Game_object* egg, int number)
    : Weather_effect(duration, delay, number, egg), overcast(number != 6) {
	if (overcast) {
		if (Game_clock* clock = game_clock()) {
			clock->clouds_changed(true);
		}
	}
	int count = Random::below(5) + 2;
	if (overcast) {
		count += Random::below(2);
	}
	int dx = Random::below(5) - 2;
	int dy = Random::below(5) - 2;
	// A cloud with no speed would never cross the view, so dx becomes at least 1 here.
	if (dx == 0 && dy == 0) {
		dx = Random::below(2) + 1;
		dy = 1 - Random::below(3);
	}
	Game_window* gwin = Game_window::get_instance();
	const int w = gwin != nullptr ? gwin->get_game_width() : 320;
	const int h = gwin != nullptr ? gwin->get_game_height() : 200;
	for (int i = 0; i < count; ++i) {
		const bool plain = (particle_random() & 1) != 0;
		const int cx = plain ? dx : dx + dx / 2;
		const int cy = plain ? dy : dy + dy / 2;
		// Steps enough for twice the view along the faster axis: a width of 320 and cx of 3 give
		// 640 / 3 = 213. The first branch divides by cy only when it is larger than cx in size, so
		// it cannot be 0 there.
		const int steps = std::abs(cx) < std::abs(cy) ? 2 * h / std::abs(cy) : 2 * w / std::max(std::abs(cx), 1);
		clouds.push_back(std::make_unique<Cloud_sprite>(2, 0, shape_file_sprites, cx, cy, steps));
	}
}

Clouds_effect::~Clouds_effect() {
	if (overcast) {
		if (Game_clock* clock = game_clock()) {
			clock->clouds_changed(false);
		}
	}
}

void Clouds_effect::on_timer(uint64_t t, uintptr_t udata) {
	if (t < stop_time) {
		Game_window* gwin = Game_window::get_instance();
		if (gwin != nullptr) {
			for (const auto& cloud : clouds) {
				cloud->drift(gwin, static_cast<uint32_t>(t), gwin->get_game_width(), gwin->get_game_height());
			}
		}
		queue(this, t + 100, udata);
		return;
	}
	set_all_dirty();
	end_effect();
}

void Clouds_effect::paint() {
	Game_window* gwin = Game_window::get_instance();
	if (!sky_visible()) {
		return;
	}
	for (const auto& cloud : clouds) {
		if (cloud->get_moves_left() > 0) {
			draw_frame(*cloud, cloud->get_world_x() - gwin->get_scrolltx() * 8,
			           cloud->get_world_y() - gwin->get_scrollty() * 8);
		}
	}
}

// ---- Lightning ----

Lightning_effect::Lightning_effect(int duration, int delay, bool usecode)
    : Weather_effect(duration, delay, -1, nullptr), from_usecode(usecode) {}

Lightning_effect::~Lightning_effect() {
	// An effect removed in the middle of its flash must put the palette back and clear the shared
	// flag, or other lightning would wait on it.
	if (flashing) {
		if (Game_clock* clock = game_clock()) {
			clock->refresh_palette();
		}
		lightning_flash = false;
	}
}

bool Lightning_effect::any_flashing() {
	return lightning_flash;
}

bool lightning_flash_showing() {
	return lightning_flash;
}

void set_lightning_flash_showing(bool on) {
	lightning_flash = on;
}

void Lightning_effect::on_timer(uint64_t t, uintptr_t udata) {
	const int r = particle_random();
	Game_window* gwin = Game_window::get_instance();
	if (flashing) {
		if (Game_clock* clock = game_clock()) {
			clock->refresh_palette();
		}
		flashing = false;
		lightning_flash = false;
		// The end is checked with the palette already restored, so the effect does not leave the
		// flash colours behind.
		if (t >= stop_time) {
			set_all_dirty();
			end_effect();
			return;
		}
		// About one wait in 50 is short, from 40 to 280, for a quick second flash; the others run
		// from 4000 to 6999. An r of 100 gives (100 % 7) * 40 + 40 = 120, and 3001 gives 4001.
		const int wait = r % 50 == 0 ? (r % 7) * 40 + 40 : r % 3000 + 4000;
		queue(this, t + static_cast<uint64_t>(wait), udata);
		return;
	}
	const bool outdoors = gwin != nullptr && gwin->get_dungeon_level() == 0;
	// Lightning from usecode also flashes inside dungeons. While another effect's flash shows,
	// this one looks again 100 later.
	if ((from_usecode || outdoors) && !lightning_flash) {
		Effect_audio::get().play_sound(translate_sound_effect(62), 256, 0, 0);
		flashing = true;
		lightning_flash = true;
		if (gwin != nullptr && gwin->get_pal() != nullptr) {
			gwin->get_pal()->select_palette(10, -1, true);
		}
		queue(this, t + static_cast<uint64_t>((r % 2) * 25 + 25), udata);
		return;
	}
	queue(this, t + 100, udata);
}

void start_usecode_lightning() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || gwin->get_effects() == nullptr) {
		return;
	}
	// The earlier usecode lightning is removed first, so that repeated calls do not pile up
	// effects.
	gwin->get_effects()->remove_usecode_lightning();
	gwin->get_effects()->add_effect(std::make_unique<Lightning_effect>(1000, 0, true));
}
