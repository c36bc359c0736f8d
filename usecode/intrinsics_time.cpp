// The intrinsics of the clock and its timers, sleep, weather and light,
// palette fades and the effects usecode starts: sprites, missiles, lightning
// and the armageddon.
#include "actors/actor.h"
#include "audio/audio.h"
#include "files/random.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "objs/egg_object.h"
#include "objs/ireg_game_object.h"
#include "schedules/schedule.h"
#include "shapes/message_table.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "shapes/vga_file.h"
#include "usecode/conversation.h"
#include "usecode/ucinternal.h"
#include "world/game_clock.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>

namespace {
constexpr int follow_avatar_type = 31;
// The actor flag of the shapes the armageddon spares.
constexpr int survives_armageddon = 5;
constexpr int armageddon_search_mask = 40;
constexpr int missile_reach = 31;
constexpr int sleep_track = 33;
constexpr int wake_track = 31;

// The one-tile step of each 8-way direction (y grows to the south).
constexpr int step_dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int step_dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

int time_int_of(const Uc_value& v) {
	return v.is_int() ? v.to_int() : 0;
}

bool time_flag_of(const Uc_value& v) {
	return v.is_int() && v.to_int() != 0;
}

Game_window* time_window() {
	return Game_window::get_instance();
}

Game_clock* clock_of() {
	Game_window* gwin = time_window();
	return gwin != nullptr ? gwin->get_clock() : nullptr;
}

int total_hours() {
	const Game_clock* clock = clock_of();
	return clock != nullptr ? clock->get_hour() + 24 * clock->get_day() : 0;
}

bool valid_sprite(int sprite) {
	if (sprite < 0) {
		return false;
	}
	Shape_library* library = Shape_library::get_instance();
	Vga_file* sprites = library != nullptr ? library->get_file(shape_file_sprites) : nullptr;
	return sprites != nullptr && sprite < sprites->get_num_shapes();
}

void add_effect(std::unique_ptr<Special_effect> effect) {
	Game_window* gwin = time_window();
	if (gwin != nullptr && gwin->get_effects() != nullptr) {
		gwin->get_effects()->add_effect(std::move(effect));
	}
}

void play_track(int track) {
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_music_track(translate_music_track(track), false, 0, "<STATIC>/mt32mus.dat");
	}
}

void fade_screen(int steps, bool in) {
	Game_window* gwin = time_window();
	if (gwin != nullptr && gwin->get_pal() != nullptr) {
		gwin->get_pal()->fade(steps, in, -1);
	}
}

void refresh_palette(bool faded) {
	if (Game_clock* clock = clock_of()) {
		clock->set_palette(faded);
	}
}

// Whether the tile lies in the part of the world the view shows.
bool in_view(const Game_window& gwin, const Tile_pos& t) {
	const int w = (gwin.get_game_width() + 7) / 8;
	const int h = (gwin.get_game_height() + 7) / 8;
	return wrap_tile(t.x - gwin.get_scrolltx()) < w && wrap_tile(t.y - gwin.get_scrollty()) < h;
}

bool spared(const Actor* a) {
	return a->get_info().has_actor_flag(survives_armageddon);
}

void strike_down(Actor* a) {
	a->lie_down(false);
	a->set_property_value(Actor::health, -(a->property_value(Actor::health) / 3) - 1);
	a->set_flag(Ireg_game_object::dead);
}
} // namespace

// The clock and the timers

Uc_value Usecode_internal::game_day(Uc_value*, int) {
	const Game_clock* clock = clock_of();
	return Uc_value(clock != nullptr ? static_cast<int>(clock->get_day()) : 0);
}

Uc_value Usecode_internal::game_hour(Uc_value*, int) {
	const Game_clock* clock = clock_of();
	return Uc_value(clock != nullptr ? clock->get_hour() : 0);
}

Uc_value Usecode_internal::game_minute(Uc_value*, int) {
	const Game_clock* clock = clock_of();
	return Uc_value(clock != nullptr ? clock->get_minute() : 0);
}

Uc_value Usecode_internal::part_of_day(Uc_value*, int) {
	const Game_clock* clock = clock_of();
	return Uc_value(clock != nullptr ? clock->get_hour() / 3 : 0);
}

Uc_value Usecode_internal::get_timer(Uc_value* parms, int) {
	// Asking for a timer never set makes it, unset.
	const int32_t set_at = get_timers()[time_int_of(parms[0])];
	if (set_at != 0) {
		return Uc_value(total_hours() - set_at);
	}
	return Uc_value(Random::below(13));
}

Uc_value Usecode_internal::set_timer(Uc_value* parms, int) {
	get_timers()[time_int_of(parms[0])] = total_hours();
	return Uc_value();
}

Uc_value Usecode_internal::advance_time(Uc_value* parms, int) {
	if (Game_clock* clock = clock_of()) {
		clock->advance_time(time_int_of(parms[0]) / Game_clock::ticks_per_minute);
	}
	return Uc_value();
}

Uc_value Usecode_internal::stop_time(Uc_value* parms, int) {
	// In 64 bits, then held to what the window keeps.
	const int64_t ms = static_cast<int64_t>(time_int_of(parms[0])) * 250;
	const int64_t held = std::clamp<int64_t>(ms, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
	if (Game_window* gwin = time_window()) {
		gwin->set_time_stop(static_cast<int32_t>(held));
	}
	return Uc_value();
}

Uc_value Usecode_internal::nap_time(Uc_value* parms, int) {
	Game_object* bed = value_to_object(parms[0]);
	Game_window* gwin = time_window();
	if (bed == nullptr || gwin == nullptr) {
		return Uc_value();
	}
	Actor* avatar = gwin->get_main_actor();
	if (avatar == nullptr) {
		return Uc_value();
	}
	if (bed->footprint_taken_by_other(avatar)) {
		// A companion says that the bed is taken, and the party stays up.
		const Party_roster& party = gwin->get_party_roster();
		Actor* speaker = avatar;
		if (party.get_count() > 0) {
			if (Actor* member = party.get_member(Random::below(party.get_count()))) {
				speaker = member;
			}
		}
		Usecode_machine::show_npc_face(Uc_value(speaker), Uc_value(0), -1);
		const int msg = 266 + Random::below(3);
		get_conversation().show_npc_text(Message_table::message_text(static_cast<uint32_t>(msg)));
		Usecode_machine::remove_npc_face(Uc_value(speaker));
		avatar->change_schedule(follow_avatar_type);
		return Uc_value();
	}
	if (Schedule* schedule = avatar->get_schedule()) {
		schedule->set_bed(bed);
	}
	return Uc_value();
}

// Weather and light

Uc_value Usecode_internal::get_weather(Uc_value*, int) {
	Game_window* gwin = time_window();
	return Uc_value(gwin != nullptr && gwin->get_effects() != nullptr ? gwin->get_effects()->current_weather() : 0);
}

Uc_value Usecode_internal::set_weather(Uc_value* parms, int) {
	Egg_object::apply_weather(time_int_of(parms[0]), 15, nullptr);
	return Uc_value();
}

Uc_value Usecode_internal::lightning(Uc_value*, int) {
	Game_window* gwin = time_window();
	if (gwin != nullptr && gwin->get_effects() != nullptr) {
		gwin->get_effects()->remove_usecode_lightning();
		gwin->get_effects()->add_effect(std::make_unique<Lightning_effect>(1000, 0, true));
	}
	return Uc_value();
}

Uc_value Usecode_internal::cause_light(Uc_value* parms, int) {
	if (Game_window* gwin = time_window()) {
		gwin->extend_special_light(time_int_of(parms[0]));
	}
	return Uc_value();
}

Uc_value Usecode_internal::set_light(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	if (obj == nullptr) {
		return Uc_value();
	}
	Actor* carrier = as_actor_or_null(obj->get_top_owner());
	if (carrier != nullptr) {
		carrier->recount_light();
		if (!time_flag_of(parms[1])) {
			carrier->drop_light_of(obj);
		}
	}
	return Uc_value();
}

Uc_value Usecode_internal::ambient_light(Uc_value* parms, int) {
	if (Game_window* gwin = time_window()) {
		gwin->set_ambient_light(!time_flag_of(parms[0]));
		refresh_palette(false);
	}
	return Uc_value();
}

Uc_value Usecode_internal::infravision(Uc_value* parms, int) {
	Actor* npc = as_actor_or_null(value_to_object(parms[0]));
	Game_window* gwin = time_window();
	if (npc != nullptr && gwin != nullptr && npc->get_flag(Ireg_game_object::in_party)) {
		gwin->set_infravision(time_flag_of(parms[1]) ? 1 : 0);
		refresh_palette(false);
	}
	return Uc_value();
}

Uc_value Usecode_internal::set_time_palette(Uc_value*, int) {
	refresh_palette(true);
	return Uc_value();
}

Uc_value Usecode_internal::fade_palette(Uc_value* parms, int) {
	const int steps = time_int_of(parms[0]);
	if (!time_flag_of(parms[2])) {
		flush_text_displays();
		fade_screen(steps, false);
		if (Game_window* gwin = time_window()) {
			gwin->set_ambient_light(false);
		}
	} else {
		refresh_palette(true);
		fade_screen(steps, true);
	}
	return Uc_value();
}

Uc_value Usecode_internal::fade_palette_sleep(Uc_value* parms, int) {
	const int steps = time_int_of(parms[0]);
	if (!time_flag_of(parms[2])) {
		flush_text_displays();
		play_track(sleep_track);
		fade_screen(steps, false);
	} else {
		play_track(wake_track);
		refresh_palette(true);
		fade_screen(steps, true);
	}
	return Uc_value();
}

// Effects

Uc_value Usecode_internal::sprite_effect(Uc_value* parms, int) {
	const int sprite = time_int_of(parms[0]);
	if (valid_sprite(sprite)) {
		add_effect(std::make_unique<Sprites_effect>(sprite, Tile_pos(time_int_of(parms[1]), time_int_of(parms[2]), 0),
		                                            time_int_of(parms[3]), time_int_of(parms[4]), 0, time_int_of(parms[5]),
		                                            time_int_of(parms[6])));
	}
	return Uc_value();
}

Uc_value Usecode_internal::obj_sprite_effect(Uc_value* parms, int) {
	Game_object* obj = value_to_object(parms[0]);
	const int sprite = time_int_of(parms[1]);
	if (obj != nullptr && valid_sprite(sprite)) {
		// The offsets point the other way; INT_MIN turns into INT_MAX.
		const auto opposite = [](int v) {
			return v == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -v;
		};
		add_effect(std::make_unique<Sprites_effect>(sprite, obj, opposite(time_int_of(parms[2])),
		                                            opposite(time_int_of(parms[3])),
		                                            time_int_of(parms[4]), time_int_of(parms[5]), time_int_of(parms[6]),
		                                            time_int_of(parms[7])));
	}
	return Uc_value();
}

Uc_value Usecode_internal::fire_projectile(Uc_value* parms, int) {
	Game_object* attacker = value_to_object(parms[0]);
	if (attacker == nullptr) {
		return Uc_value();
	}
	// Folded into 0 .. 7 whatever its sign.
	const int dir = ((time_int_of(parms[1]) % 8) + 8) % 8;
	// The missile leaves from the middle of the attacker's footprint, at its
	// lift.
	const Tile_pos centre = attacker->footprint_center();
	const Tile_pos start(centre.x, centre.y, attacker->get_lift());
	const Tile_pos target(wrap_tile(start.x + missile_reach * step_dx[dir]),
	                      wrap_tile(start.y + missile_reach * step_dy[dir]), start.z);
	add_effect(std::make_unique<Projectile_effect>(attacker, target, time_int_of(parms[4]), time_int_of(parms[5]),
	                                               time_int_of(parms[2]), time_int_of(parms[3]), 4, false));
	return Uc_value();
}

Uc_value Usecode_internal::armageddon(Uc_value*, int) {
	Game_window* gwin = time_window();
	if (gwin == nullptr) {
		return Uc_value();
	}
	static const char* const cries[3] = {"Aiiiieee!", "Noooo!", "#!?*#%!"};
	for (int i = 1; i < gwin->get_num_npcs(); ++i) {
		Actor* npc = gwin->npc_by_number(i);
		if (npc == nullptr || npc->get_flag(Ireg_game_object::dead) || spared(npc)) {
			continue;
		}
		if (in_view(*gwin, npc->get_tile_pos())) {
			npc->say_text(cries[Random::below(3)]);
		}
		strike_down(npc);
	}
	if (Actor* avatar = gwin->get_main_actor()) {
		Actor_vector near;
		avatar->search_nearby_actors(near, c_any_shapenum, 40, armageddon_search_mask);
		for (Actor* a : near) {
			if (a->is_monster() && !a->get_flag(Ireg_game_object::dead) && !spared(a)) {
				strike_down(a);
			}
		}
	}
	gwin->set_armageddon(true);
	return Uc_value();
}
