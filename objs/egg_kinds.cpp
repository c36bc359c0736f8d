/*
 * Gives the egg kinds their actions on hatching: making monsters or objects, playing sounds,
 * running usecode, firing missiles, teleporting, changing the weather and pressing other eggs.
 * Constructors unpack the 16-bit data words into fields, which do_kind_action later reads. Jukebox
 * and missile eggs can go on working through the timer queue after the hatch, so their entries are
 * taken off before the egg goes. Several kinds return at once when is_friend_guest answers true.
 */
#include "objs/egg_kinds.h"

#include "actors/actor.h"
#include "actors/monster_actor.h"
#include "audio/audio.h"
#include "audio/music_player.h"
#include "files/random.h"
#include "files/ticks.h"
#include "friend/friend_session.h"
#include "game/clouds_effect.h"
#include "game/effects.h"
#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/object_factory.h"
#include "shapes/shapeinf/shape_info.h"
#include "shapes/shapeinf/weapon_info.h"
#include "usecode/ucmachine.h"
#include "usecode/usecode_script.h"
#include "world/world_map.h"

#include <array>
#include <iostream>

namespace {
constexpr int egg_kinds_egg_shape = 275;
constexpr int old_egg_shape = 200;
constexpr int egg_kinds_path_frame = 6;
constexpr int playing_marker = 147;
constexpr int default_projectile = 856;
constexpr int default_range = 20;

// Cut to 16 unsigned bits so that negative data shifts without its sign: word(-1) >> 8 is 255.
uint16_t word(int v) {
	return static_cast<uint16_t>(v);
}

Game_window* game_window() {
	return Game_window::get_instance();
}

Timer_queue* tqueue() {
	Game_window* g = game_window();
	return g != nullptr ? g->get_tqueue() : nullptr;
}

int std_delay() {
	Game_window* g = game_window();
	return g != nullptr ? g->get_std_delay() : 100;
}

Music_player* music() {
	Audio* audio = Audio::get_ptr();
	return audio != nullptr ? audio->music_player() : nullptr;
}

int egg_kinds_looping() {
	Audio* audio = Audio::get_ptr();
	return audio != nullptr ? audio->get_music_looping() : 2;
}

// Repeats because an object may be queued more than once; a failed remove ends the loop.
void take_off_queue(Time_sensitive* obj) {
	Timer_queue* queue = tqueue();
	while (queue != nullptr && obj->in_queue() && queue->remove(obj)) {
	}
}
} // namespace

// A nonzero d3 is the shape, with the frame in the low byte of d2. Otherwise d2 packs both: 3372
// is 3 * 1024 + 300, so shape 300, frame 3. In d1 the high byte is the schedule, bits 2 to 7 the
// count and bits 0 and 1 the alignment: 0x0b15 gives schedule 11, count 5 and alignment 1.
Monster_egg::Monster_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1,
                         int d2, int d3)
    : Egg_object(shapenum, framenum, tilex, tiley, lft, itype, prob, d1, d2, d3),
      monster_shape(word(d3) != 0 ? word(d3) : static_cast<uint16_t>(word(d2) & 0x3ff)),
      monster_frame(static_cast<uint8_t>(word(d3) != 0 ? word(d2) & 0xff : word(d2) >> 10)),
      schedule(static_cast<uint8_t>(word(d1) >> 8)), alignment(static_cast<uint8_t>(word(d1) & 3)),
      count(static_cast<uint8_t>((word(d1) >> 2) & 0x3f)) {}

// Shape classes 12 and 13 are made as monsters near the egg; any other class becomes one object at
// the egg's own tile, which needs the egg to be in a chunk.
void Monster_egg::do_kind_action(Game_object*, bool) {
	if (is_friend_guest()) {
		return;
	}
	Game_window* g = game_window();
	const Shape_info& info = ShapeID(monster_shape, 0).get_info();
	const int shape_class = info.get_shape_class();
	if (shape_class == 12 || shape_class == 13) {
		if (g != nullptr && g->is_armageddon()) {
			return;
		}
		// A count of 0 makes none and 1 makes one. A larger count is the upper bound: 5 gives 1
		// plus a random number from 0 to 4.
		const int n = count > 1 ? 1 + Random::between(0, count - 1) : count;
		for (int i = 0; i < n; ++i) {
			const Tile_pos spot = World_chunk::find_free_spot(get_tile_pos(), 5, monster_shape, 0, 1, -1, 0);
			if (spot.x < 0) {
				continue;
			}
			const auto monster = Monster_actor::create_and_place(monster_shape, spot, schedule, alignment, true, true);
			monster->change_frame(monster_frame);
			monster->add_dirty();
			if (g != nullptr) {
				g->watch_npc_proximity(monster.get());
			}
		}
		return;
	}
	World_chunk* chunk = get_chunk();
	if (chunk == nullptr) {
		return;
	}
	const Game_object_shared made =
	    make_movable_object_for_info(chunk->get_map(), info, monster_shape, monster_frame, get_tx(), get_ty(), get_lift());
	if (Egg_object* egg = made->to_egg()) {
		chunk->add_egg(egg);
	} else {
		chunk->add(made.get());
	}
	made->add_dirty();
	made->set_flag(Ireg_game_object::okay_to_take);
	made->set_flag(Ireg_game_object::is_temporary);
}

Jukebox_egg::Jukebox_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1)
    : Egg_object(shapenum, framenum, tilex, tiley, lft, itype, prob, d1, 0, 0),
      track(static_cast<uint8_t>(word(d1) & 0xff)), continuous(((word(d1) >> 8) & 1) != 0) {}

Jukebox_egg::~Jukebox_egg() {
	take_off_queue(this);
}

// The player's jukebox number counts the continuous eggs that share the playing track. A second
// such egg raises it from 1 to 2 instead of starting the track again; an egg that is not
// continuous sets it to 0.
void Jukebox_egg::do_kind_action(Game_object*, bool) {
	set_palette_transform(playing_marker);
	Music_player* player = music();
	if (player != nullptr && continuous && player->is_track_playing(track)) {
		player->set_jukebox(player->get_jukebox() + 1);
		player->set_repeat(true);
		return;
	}
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_music_track(track, continuous, 0, "<STATIC>/mt32mus.dat");
	}
	if (player != nullptr) {
		player->set_jukebox(continuous ? 1 : 0);
	}
}

// With two eggs on the track the first stop lowers the count to 1 and the music goes on; the
// second ends it. Mode 1 stops the track from the timer, mode 3 lets it be, any other mode just
// turns repeat off.
bool Jukebox_egg::stop_effect(Game_object*, bool) {
	Music_player* player = music();
	if (player != nullptr && player->is_track_playing(track)) {
		if (player->get_jukebox() < 2) {
			const int mode = egg_kinds_looping();
			if (mode == 1) {
				set_run_while_paused(true);
				if (Timer_queue* queue = tqueue()) {
					// This pointer shares ownership of the egg while pointing at its timer part,
					// so the egg lives as long as the queue holds the pointer.
					queue->add_owned(0, std::shared_ptr<Time_sensitive>(shared_from_this(), this));
				}
			} else if (mode != 3) {
				player->set_repeat(false);
			}
			player->set_jukebox(0);
		} else {
			player->set_jukebox(player->get_jukebox() - 1);
		}
	}
	set_palette_transform(0);
	return true;
}

// The checks repeat because things may have changed since queueing: if the track is no longer
// playing, or a continuous egg has raised the count from 0 again, the music is left alone.
void Jukebox_egg::on_timer(uint64_t, uintptr_t) {
	Music_player* player = music();
	if (player == nullptr || !player->is_track_playing(track) || player->get_jukebox() != 0) {
		return;
	}
	const int mode = egg_kinds_looping();
	if (mode == 1) {
		player->stop_track(false);
	} else if (mode != 3) {
		player->set_repeat(false);
	}
}

void Soundsfx_egg::do_kind_action(Game_object*, bool) {
	if (Audio* audio = Audio::get_ptr()) {
		audio->play_sound_effect_from_object(track, this, AUDIO_MAX_VOLUME, continuous ? 1 : 0);
	}
}

Voice_egg::Voice_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1)
    : Egg_object(shapenum, framenum, tilex, tiley, lft, itype, prob, d1, 0, 0) {}

void Voice_egg::do_kind_action(Game_object*, bool) {
	Game_window* g = game_window();
	if (Usecode_machine* machine = g != nullptr ? g->get_usecode() : nullptr) {
		machine->play_speech_line(word(get_data1()) & 0xff);
	}
}

Usecode_egg::Usecode_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1,
                         int d2, const std::string& name)
    : Egg_object(shapenum, framenum, tilex, tiley, lft, itype, prob, d1, d2, 0), function(word(d2)) {
	Game_object::set_quality(word(d1) & 0xff);
	// A name takes the place of the number: 0 makes the first hatch look the name up.
	if (!name.empty()) {
		Egg_object::set_usecode_name(name);
		function = 0;
	}
}

void Usecode_egg::set_quality(int q) {
	Game_object::set_quality(q);
	// Keeps the low byte of data1 equal to the quality: 0x1205 with quality 7 becomes 0x1207.
	set_data((get_data1() & ~0xff) | (q & 0xff), get_data2(), get_data3());
}

bool Usecode_egg::set_usecode_function(int fun, const std::string& name) {
	function = static_cast<uint16_t>(fun);
	Egg_object::set_usecode_name(name);
	return true;
}

void Usecode_egg::set_usecode_name(const std::string& name) {
	Egg_object::set_usecode_name(name);
	if (!name.empty()) {
		function = 0;
	}
}

// With must the function runs at once with event 3; otherwise a script is queued to call it after
// the standard delay. A number found by name is kept, so later hatches skip the lookup.
void Usecode_egg::do_kind_action(Game_object*, bool must) {
	if (is_friend_guest()) {
		return;
	}
	Game_window* g = game_window();
	Usecode_machine* machine = g != nullptr ? g->get_usecode() : nullptr;
	if (function == 0 && !get_usecode_name().empty() && machine != nullptr) {
		// A name the usecode does not know leaves the number at 0.
		const int found = machine->function_id_by_name(get_usecode_name().c_str(), false);
		if (found > 0) {
			function = static_cast<uint16_t>(found);
		}
	}
	if (must) {
		if (machine != nullptr) {
			machine->run_function(function, this, 3);
		}
		return;
	}
	if (g == nullptr || g->get_tqueue() == nullptr) {
		return;
	}
	// The script owns itself once queued.
	auto* script = new Usecode_script(this);
	script->append_pair(Usecode_script::call_function, function);
	if (is_once()) {
		// Appended after the call, so the function still finds the egg; the script does the
		// removal, and the once mark is dropped.
		script->append_value(Usecode_script::remove_item);
		set_once(false);
	}
	script->queue_start(std_delay());
}

Missile_launcher::Missile_launcher(Missile_egg* e, int wshape, int dir, int d, bool check)
    : egg(e), weapon(wshape), projectile_shape(default_projectile), direction(dir), delay(d), range(default_range),
      check_range(check) {
	const Weapon_info* winfo = ShapeID(wshape, 0).get_info().get_weapon_info();
	if (winfo != nullptr) {
		if (winfo->projectile != 0) {
			projectile_shape = winfo->projectile;
		}
		range = winfo->range;
	}
}

// Fires at most one shot per call. With check_range it then queues itself again; when the egg is
// out of view or the main actor out of range it returns without doing so, and Missile_egg::paint
// queues it once more.
void Missile_launcher::on_timer(uint64_t now, uintptr_t) {
	Game_window* g = game_window();
	if (g == nullptr) {
		return;
	}
	const Tile_pos src = egg->get_tile_pos();
	// The window in tiles, with a margin of 10 on each side. A width of 320 gives 60, so with a
	// scroll of 100 the columns 90 to 149 pass; tiles left of that wrap to large numbers and fail
	// too.
	const int view_w = (g->get_game_width() + 7) / 8 + 20;
	const int view_h = (g->get_game_height() + 7) / 8 + 20;
	if (wrap_tile(src.x - (g->get_scrolltx() - 10)) >= view_w || wrap_tile(src.y - (g->get_scrollty() - 10)) >= view_h) {
		return;
	}
	Actor* main = g->get_main_actor();
	if (check_range && (main == nullptr || egg->distance_to(*main) > range)) {
		return;
	}
	std::unique_ptr<Special_effect> shot;
	if (direction >= 8) {
		std::array<Actor*, 9> party{};
		const int n = g->list_party_members(party.data(), true);
		if (n > 0) {
			// Starts at a random member and takes the first one in a clear line; if there is none,
			// no shot is made.
			const int start = Random::between(0, n - 1);
			for (int i = 0; i < n; ++i) {
				Actor* member = party[static_cast<size_t>((start + i) % n)];
				if (src.straight_line_clear(member->get_tile_pos())) {
					shot = std::make_unique<Projectile_effect>(src, member, weapon, projectile_shape, projectile_shape,
					                                           60, -1, 0);
					break;
				}
			}
		}
	} else {
		static constexpr std::array<std::array<int, 2>, 8> steps{
		    {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};
		const auto& step = steps[static_cast<size_t>(direction)];
		const Tile_pos to{static_cast<int16_t>(src.x + step[0] * range), static_cast<int16_t>(src.y + step[1] * range),
		                  src.z};
		shot = std::make_unique<Projectile_effect>(egg, to, weapon, projectile_shape, projectile_shape, 60, -1, 0);
	}
	if (shot) {
		g->get_effects()->add_effect(std::move(shot));
	}
	if (check_range) {
		// At least 1 later, since a delay of 0 would make it due again at the same time.
		g->get_tqueue()->add(now + static_cast<uint64_t>(std::max(delay, 1)), this);
	}
}

// The high byte of d2 is the delay in standard delays, the low byte the direction: 0x0302 is
// direction 2, delay 3.
Missile_egg::Missile_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1,
                         int d2)
    : Egg_object(shapenum, framenum, tilex, tiley, lft, itype, prob, d1, d2, 0), weapon(static_cast<int16_t>(d1)),
      direction(static_cast<uint8_t>(word(d2) & 0xff)), delay(static_cast<uint8_t>(word(d2) >> 8)) {}

Missile_egg::~Missile_egg() {
	drop_launcher();
}

// The queue is given a bare pointer, so the launcher has to leave it before it is destroyed.
void Missile_egg::drop_launcher() {
	if (launcher) {
		take_off_queue(launcher.get());
		launcher.reset();
	}
}

// Wakes a launcher that lapsed off screen or out of range. It exists only after a hatch, so
// painting an unhatched egg starts nothing.
void Missile_egg::paint() {
	const int c = get_criteria();
	if (launcher && !launcher->in_queue() && (c == crit_party_enters || c == crit_avatar_enters)) {
		if (Timer_queue* queue = tqueue()) {
			queue->add(0, launcher.get());
		}
	}
	Egg_object::paint();
}

void Missile_egg::remove_self(Game_object_shared* keep) {
	drop_launcher();
	Egg_object::remove_self(keep);
}

void Missile_egg::move(int newtx, int newty, int newlift, int newmap) {
	drop_launcher();
	Egg_object::move(newtx, newty, newlift, newmap);
}

void Missile_egg::set_criteria_distance(int c, int d) {
	if (c == crit_remote) {
		drop_launcher();
	}
	Egg_object::set_criteria_distance(c, d);
}

void Missile_egg::do_kind_action(Game_object*, bool) {
	if (is_friend_guest()) {
		return;
	}
	if (!launcher) {
		const int c = get_criteria();
		launcher = std::make_unique<Missile_launcher>(this, weapon, direction, delay * std_delay(),
		                                              c == crit_party_enters || c == crit_avatar_enters);
	}
	if (launcher->in_queue()) {
		return;
	}
	if (Timer_queue* queue = tqueue()) {
		queue->add(0, launcher.get());
	}
}

Teleport_egg::Teleport_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob,
                           int d1, int d2, int d3)
    : Egg_object(shapenum, framenum, tilex, tiley, lft, itype, prob, d1, d2, d3), destination_map(-1),
      destination{-1, -1, -1} {
	// The low byte of d1 is a map number for eggs of type egg_teleport_map and the quality for
	// others, whose destination_map stays -1.
	if (get_type() == egg_teleport_map) {
		destination_map = static_cast<int16_t>(word(d1) & 0xff);
	} else {
		Game_object::set_quality(word(d1) & 0xff);
	}
	const int schunk = word(d1) >> 8;
	// A superchunk beyond the world's 144 leads nowhere.
	if (schunk < c_num_schunks * c_num_schunks) {
		// With 12 superchunks of 256 tiles to a row, superchunk 25 is column 1, row 2; d2 0x1020
		// then gives x 256 + 32 = 288 and y 512 + 16 = 528.
		destination.x = static_cast<int16_t>((schunk % c_num_schunks) * c_tiles_per_schunk + (word(d2) & 0xff));
		destination.y = static_cast<int16_t>((schunk / c_num_schunks) * c_tiles_per_schunk + (word(d2) >> 8));
		destination.z = static_cast<int16_t>(word(d3) & 0xff);
	}
}

void Teleport_egg::set_quality(int q) {
	Game_object::set_quality(q);
	set_data((get_data1() & ~0xff) | (q & 0xff), get_data2(), get_data3());
}

// Without a map number, and with a quality other than 255, the goal is the first nearby egg found
// with the path frame and the same quality. If none turns up, pos.x stays negative and nobody
// moves.
void Teleport_egg::do_kind_action(Game_object* obj, bool) {
	Tile_pos pos{-1, -1, -1};
	if (destination_map == -1 && get_quality() != 255) {
		Egg_vector vec;
		if (search_nearby_eggs(vec, egg_kinds_egg_shape, 256, get_quality(), egg_kinds_path_frame) > 0 && !vec.empty()) {
			pos = vec.front()->get_tile_pos();
		}
	} else {
		pos = destination;
	}
	std::cout << "Should teleport to map " << destination_map << ", (" << pos.x << ", " << pos.y << ")" << std::endl;
	Game_window* g = game_window();
	if (g == nullptr || g->companion_override() || obj == nullptr || pos.x < 0) {
		return;
	}
	// A guest moves alone, to the exact tile if no free spot is near; a party member takes the
	// party along.
	if (g->is_guest_actor(obj)) {
		const Tile_pos spot = World_chunk::find_free_spot_for(pos, 3, *obj, 0, 0);
		obj->move_to_tile(spot.x >= 0 ? spot : pos, destination_map);
		return;
	}
	if (obj->get_flag(Ireg_game_object::in_party)) {
		g->teleport_party(pos, 0, destination_map, 0);
	}
}

Weather_egg::Weather_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1,
                         int d2)
    : Egg_object(shapenum, framenum, tilex, tiley, lft, itype, prob, d1, d2, 0),
      weather(static_cast<uint8_t>(word(d1) & 0xff)), weather_duration(static_cast<uint8_t>(word(d1) >> 8)) {}

void Weather_egg::do_kind_action(Game_object*, bool) {
	if (!is_friend_guest()) {
		apply_weather(weather, weather_duration, this);
	}
}

void Egg_object::apply_weather(int n, int duration, Egg_object* egg) {
	Game_window* g = game_window();
	Effect_list* effects = g != nullptr ? g->get_effects() : nullptr;
	if (effects == nullptr) {
		return;
	}
	std::cout << "Current weather is " << effects->current_weather() << "; setting " << n << std::endl;
	if (duration == 0) {
		duration = 6000;
	}
	// Fog returns before any removal, so it joins the weather already there.
	if (n == 4) {
		effects->add_effect(std::make_unique<Fog_effect>(duration, 0, egg));
		return;
	}
	if (n == 3) {
		effects->remove_weather(0);
		effects->remove_weather(0);
		effects->add_effect(std::make_unique<Sparkle_effect>(duration, 0, egg));
		return;
	}
	// Weather that is asked for again is not removed here; a number without a case below removes
	// the old one and puts nothing in its place.
	if (n != effects->current_weather()) {
		effects->remove_weather(0);
	}
	switch (n) {
	case 0:
		effects->remove_weather(0);
		break;
	case 1:
		effects->add_effect(std::make_unique<Snowstorm_effect>(duration, 0, egg));
		break;
	case 2:
		effects->add_effect(std::make_unique<Storm_effect>(duration, 0, egg));
		break;
	case 5:
	case 6:
		effects->add_effect(std::make_unique<Clouds_effect>(duration, 0, egg, n));
		break;
	default:
		break;
	}
}

Path_egg::Path_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1,
                   int d2)
    : Egg_object(shapenum, framenum, tilex, tiley, lft, itype, prob, d1, d2, 0) {
	Game_object::set_quality(word(d1) & 0xff);
}

void Path_egg::set_quality(int q) {
	Game_object::set_quality(q);
	set_data((get_data1() & ~0xff) | (q & 0xff), get_data2(), get_data3());
}

Button_egg::Button_egg(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1,
                       int d2)
    : Egg_object(shapenum, framenum, tilex, tiley, lft, itype, prob, d1, d2, 0),
      button_distance(static_cast<uint8_t>(word(d1) & 0xff)) {}

// Presses the eggs of both shapes within button_distance that wait for crit_remote and have not
// hatched yet. They get the same obj, so a pressed teleport egg may move whoever set off the
// button.
void Button_egg::do_kind_action(Game_object* obj, bool) {
	if (is_friend_guest()) {
		return;
	}
	Egg_vector eggs;
	search_nearby_eggs(eggs, egg_kinds_egg_shape, button_distance);
	search_nearby_eggs(eggs, old_egg_shape, button_distance);
	// Eggs may be gone once one of them hatched: hold them all first.
	std::vector<Game_object_shared> held;
	for (Egg_object* egg : eggs) {
		held.push_back(egg->shared_from_this());
	}
	for (Egg_object* egg : eggs) {
		// An egg whose hatch is under way is pressing this one: leave it.
		if (egg != this && egg->get_criteria() == crit_remote && !egg->is_hatched() && !egg->is_hatching()) {
			egg->hatch(obj, false);
		}
	}
}
