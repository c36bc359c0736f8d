/*
 * Makes an egg wait until an object's step meets its criterion within its area, then run the
 * action its subclass supplies. triggers_for() tests a step; hatch() rolls the probability, runs
 * the action, then marks or removes the egg. For kinds with a running effect, left_area_of() tells
 * when the Avatar's step ends it and end_effect() stops it. The hatched flag ties these together:
 * it spends an egg without auto-reset and tells that an effect is running. The area follows from
 * tile, criterion and distance, so move() and set_criteria_distance() take the egg out of its
 * chunk before changing them.
 */
#include "objs/egg_object.h"

#include "objs/world_leave_watch.h"
#include "objs/animators.h"

#include "actors/actor.h"
#include "files/random.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/gump_handler.h"
#include "friend/friend_play.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"
#include "world/game_clock.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>

namespace {
constexpr int egg_object_egg_shape = 275;
constexpr int egg_object_path_frame = 6;
} // namespace

bool Egglike_game_object::is_shown() const {
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr && gwin->eggs_shown();
}

void Egglike_game_object::paint() {
	if (Egglike_game_object::is_shown()) {
		Game_object::paint();
	}
}

// The type is stored unmasked here, so values from egg_field_base up fit; the packed word of the
// other constructor has only four bits for it.
Egg_object::Egg_object(int shapenum, int framenum, int tilex, int tiley, int lft, int egg_type)
    : Egglike_game_object(shapenum, framenum, tilex, tiley, lft), type(static_cast<uint8_t>(egg_type)),
      probability(100), criteria(crit_party_on_pad), distance(0), flags(auto_reset_bit), data1(0), data2(0), data3(0),
      area{}, solid_area(false) {}

Egg_object::Egg_object(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1,
                       int d2, int d3)
    : Egglike_game_object(shapenum, framenum, tilex, tiley, lft), type(static_cast<uint8_t>(itype & 0xf)),
      probability(static_cast<uint8_t>(prob)), criteria(static_cast<uint8_t>((itype >> 4) & 7)),
      distance(static_cast<uint8_t>((itype >> 10) & 0x1f)), flags(0), data1(static_cast<int16_t>(d1)),
      data2(static_cast<int16_t>(d2)), data3(static_cast<int16_t>(d3)), area{}, solid_area(false) {
	// A path egg may come as a teleport record with the path frame. It is retyped before
	// solid_area is worked out, or it would block its area as a teleport does.
	if (type == egg_teleport && shapenum == egg_object_egg_shape && framenum == egg_object_path_frame) {
		type = egg_path;
	}
	flags = static_cast<uint8_t>(((itype >> 7) & 1) * nocturnal_bit + ((itype >> 8) & 1) * once_bit +
	                             ((itype >> 15) & 1) * auto_reset_bit);
	// A missile egg starts unhatched even if its record has the hatched bit.
	if (type != egg_missile && ((itype >> 9) & 1)) {
		flags |= hatched_bit;
	}
	solid_area = criteria == crit_wide_area || criteria == crit_item_placed || type == egg_teleport ||
	             type == egg_teleport_map;
	// An auto-reset egg for the whole party answers to the Avatar only. Type word 0x8417 gives
	// type 7, criterion 1, distance 1 and auto-reset, so the criterion is stored as 2.
	if (criteria == crit_party_enters && (flags & auto_reset_bit)) {
		criteria = crit_avatar_enters;
	}
}

void Egg_object::init_area() {
	// An empty area holds no tile, so in_area() fails at every position and these eggs do not fire
	// by movement.
	if (probability == 0 || type == egg_path) {
		area = Tile_rect{};
		return;
	}
	const Tile_pos t = get_tile_pos();
	const int d = distance;
	int x;
	int y;
	int w;
	int h;
	switch (criteria) {
	// One tile wider on each side than the distance asks, so that inner() gives back the plain
	// square. Distance 2 at x 100 covers 97 to 103, with 98 to 102 inside.
	case crit_avatar_leaves:
		x = t.x - d - 1;
		y = t.y - d - 1;
		w = h = 2 * d + 3;
		break;
	case crit_wide_area:
		x = t.x - 32;
		y = t.y - 32;
		w = h = 64;
		break;
	// The pad is the shape's own footprint, with the egg's tile as its highest x and y: 3 tiles
	// wide at x 100 covers 98 to 100.
	case crit_avatar_on_pad:
	case crit_party_on_pad: {
		const Shape_info& info = get_info();
		w = info.get_3d_xtiles(get_framenum());
		h = info.get_3d_ytiles(get_framenum());
		x = t.x + 1 - w;
		y = t.y + 1 - h;
		break;
	}
	default:
		x = t.x - d;
		y = t.y - d;
		w = h = 2 * d + 1;
		if (criteria == crit_remote && d < 2) {
			w = h = 2 * d + 3;
		}
		break;
	}
	// Clipping keeps the far edge where it was. Distance 5 at tile 0 starts at -5 with width 11,
	// and becomes start 0 with width 6.
	const int ax = std::max(0, x);
	const int ay = std::max(0, y);
	area = Tile_rect{ax, ay, std::min(x + w, c_num_tiles) - ax, std::min(y + h, c_num_tiles) - ay};
}

void Egg_object::remove_self(Game_object_shared* keep) {
	// Taken before the holder or chunk lets go, as theirs may be the last reference. A caller that
	// passes keep still has plans for the egg, so the leaving is not announced.
	if (keep) {
		*keep = shared_from_this();
	}
	if (!keep && (get_owner() != nullptr || get_chunk() != nullptr)) {
		tell_object_leaving(this);
	}
	if (Container_game_object* holder = get_owner()) {
		holder->remove(this);
	} else if (World_chunk* chunk = get_chunk()) {
		add_dirty();
		chunk->remove_egg(this);
	}
}

void Egg_object::move(int newtx, int newty, int newlift, int newmap) {
	// Looked up before anything is removed, so a move to a place without a chunk leaves the egg
	// where it was.
	World_chunk* newchunk = target_chunk(newtx, newty, newmap);
	if (!newchunk) {
		return;
	}
	Game_object_shared keep;
	remove_self(&keep);
	set_invalid();
	set_position(newtx % c_tiles_per_chunk, newty % c_tiles_per_chunk, newlift);
	newchunk->add_egg(this);
	add_dirty();
}

namespace {
// The game hour, 0 without a clock.
int game_hour() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr && gwin->get_clock() != nullptr ? gwin->get_clock()->get_hour() : 0;
}

// Hours 5 to 20 count as day, both ends included. Without a clock the hour is 0, so nocturnal eggs
// see night.
bool is_day() {
	const int hour = game_hour();
	return hour >= 5 && hour <= 20;
}

Actor* avatar() {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_main_actor() : nullptr;
}

bool is_guest(const Game_object* obj) {
	Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr && gwin->is_guest_actor(obj);
}

// The second modulo turns a negative remainder positive. For a rectangle at x 10, tile 8 gives
// c_num_tiles - 2, which lies beyond any normal width instead of passing as -2.
bool in_rect(const Tile_rect& r, int x, int y) {
	const int dx = ((x - r.x) % c_num_tiles + c_num_tiles) % c_num_tiles;
	const int dy = ((y - r.y) % c_num_tiles + c_num_tiles) % c_num_tiles;
	return dx < r.w && dy < r.h;
}

Tile_rect inner(const Tile_rect& r) {
	return Tile_rect{r.x + 1, r.y + 1, r.w - 2, r.h - 2};
}
} // namespace

bool Egg_object::in_area(int x, int y) const {
	return in_rect(area, x, y);
}

void Egg_object::set_criteria_distance(int c, int d) {
	// The egg must leave the chunk while its area is still the old one, since the chunk caches
	// mark that area tile by tile.
	World_chunk* chunk = get_chunk();
	if (chunk) {
		chunk->remove_egg(this);
	}
	criteria = static_cast<uint8_t>(c & 7);
	distance = static_cast<uint8_t>(d & 0x3f);
	if (chunk) {
		chunk->add_egg(this);
	} else {
		init_area();
	}
}

// Mostly a plain test, but two cases act even when they return false: a wide-area monster egg can
// be marked hatched, and an item-placed egg can close the gumps.
bool Egg_object::triggers_for(Game_object* obj, int x, int y, int lift, int old_x, int old_y) {
	if (cheat.map_edit_mode || obj == nullptr) {
		return false;
	}
	if (is_hatched() && !is_auto_reset()) {
		return false;
	}
	if (is_nocturnal() && is_day()) {
		return false;
	}
	x = wrap_tile(x);
	y = wrap_tile(y);
	old_x = wrap_tile(old_x);
	old_y = wrap_tile(old_y);
	const int dz = lift - get_lift();
	const bool is_avatar = obj == avatar();
	// A guest's actor stands in for the Avatar with monster eggs only.
	const bool avatar_or_guest = is_avatar || (type == egg_monster && is_guest(obj));
	switch (criteria) {
	case crit_wide_area:
		if (!avatar_or_guest) {
			return false;
		}
		// In Serpent Isle a monster egg more than 4 lifts away is spent without hatching, unless
		// it resets itself.
		if (game_type == SERPENT_ISLE && type == egg_monster && (dz < -4 || dz > 4)) {
			if (!is_auto_reset()) {
				set_hatched(true);
			}
			return false;
		}
		// An unhatched egg fires on any step inside the area; a hatched one with auto-reset needs
		// a step in from outside.
		return in_area(x, y) && (!is_hatched() || !in_area(old_x, old_y));
	case crit_party_enters:
	case crit_avatar_enters: {
		if (criteria == crit_avatar_enters && !avatar_or_guest) {
			return false;
		}
		if (!obj->get_flag(Ireg_game_object::in_party)) {
			return false;
		}
		if (type == egg_teleport || type == egg_teleport_map) {
			return dz == 0 && in_area(x, y);
		}
		// Any step inside counts, at any lift. For kinds with a running effect, hatch() turns away
		// the repeats while the egg is hatched.
		if (type == egg_jukebox || type == egg_soundsfx || type == egg_voice) {
			return in_area(x, y);
		}
		const int reach = type == egg_missile ? 4 : 1;
		const bool any_lift = game_type == SERPENT_ISLE && type != egg_missile;
		if (!any_lift && (dz < -reach || dz > reach)) {
			return false;
		}
		return in_area(x, y) && !in_area(old_x, old_y);
	}
	case crit_avatar_leaves: {
		if (!is_avatar) {
			return false;
		}
		// The step must end in the one-tile border. With distance 2 at x 100, going from 102 to
		// 103 fires, but a jump from 102 to 104 misses the area.
		const Tile_rect in = inner(area);
		return in_area(x, y) && in_rect(in, old_x, old_y) && !in_rect(in, x, y);
	}
	case crit_avatar_on_pad:
		return is_avatar && dz == 0 && in_area(x, y);
	case crit_party_on_pad:
		if (!in_area(x, y) || dz != 0) {
			return false;
		}
		// Ordinary eggs want a party member on the pad, while fields and mirrors take any actor.
		if (type < egg_field_base) {
			return obj->get_flag(Ireg_game_object::in_party);
		}
		return obj->to_actor() != nullptr;
	case crit_item_placed: {
		Game_window* gwin = Game_window::get_instance();
		Gump_handler* gumps = gwin != nullptr ? gwin->get_gump_handler() : nullptr;
		if (gumps != nullptr && !gumps->gumps_dont_pause_game() && !friend_mode_active()) {
			gumps->close_all_gumps();
		}
		return dz >= -3 && dz <= 3 && in_area(x, y) && obj->to_actor() == nullptr;
	}
	default:
		return false;
	}
}

bool Egg_object::left_area_of(Game_object* obj, int x, int y, int lift, int old_x, int old_y) {
	Actor* main = avatar();
	if (obj == nullptr || obj != main || !has_running_effect() || !is_hatched() || cheat.map_edit_mode) {
		return false;
	}
	// By day a nocturnal egg's effect ends at the Avatar's next move, wherever it leads.
	if (is_nocturnal() && is_day()) {
		return true;
	}
	x = wrap_tile(x);
	y = wrap_tile(y);
	old_x = wrap_tile(old_x);
	old_y = wrap_tile(old_y);
	const int dz = lift - get_lift();
	switch (criteria) {
	case crit_party_enters:
	case crit_avatar_enters:
		if (!obj->get_flag(Ireg_game_object::in_party)) {
			return false;
		}
		[[fallthrough]];
	case crit_wide_area:
		return in_area(old_x, old_y) && !in_area(x, y);
	// The reverse of the firing step: coming back from the border into the inner square ends the
	// effect.
	case crit_avatar_leaves: {
		const Tile_rect in = inner(area);
		return in_area(old_x, old_y) && !in_rect(in, old_x, old_y) && in_rect(in, x, y);
	}
	case crit_avatar_on_pad:
		return dz != 0 || !in_area(x, y);
	case crit_party_on_pad:
		if (in_area(x, y) && dz == 0) {
			return false;
		}
		return obj->get_flag(Ireg_game_object::in_party);
	default:
		return false;
	}
}

void Egg_object::remove_once() {
	remove_self();
}

void Egg_object::hatch(Game_object* obj, bool must) {
	if (game_type == SERPENT_ISLE) {
		const Tile_pos t = get_tile_pos();
		// Cleared ahead of the running-effect test below, so the egg on this tile is not turned
		// away as already hatched.
		if (t.x == 1287 && t.y == 2568 && t.z == 0) {
			set_hatched(false);
		}
		static constexpr std::array<std::array<int, 3>, 7> seed_spots{{{2843, 2934, 1},
		                                                               {2844, 2934, 2},
		                                                               {2859, 3048, 2},
		                                                               {2884, 3047, 2},
		                                                               {2950, 2887, 0},
		                                                               {2983, 2887, 0},
		                                                               {3015, 2840, 0}}};
		if (game_has_expansion && type == egg_teleport &&
		    std::any_of(seed_spots.begin(), seed_spots.end(),
		                [&t](const std::array<int, 3>& s) { return s[0] == t.x && s[1] == t.y && s[2] == t.z; })) {
			set_auto_reset(true);
		}
	}
	if (has_running_effect() && is_hatched()) {
		return;
	}
	// With probability 30 a roll of 29 passes and 30 fails. A failed roll still marks the egg
	// hatched, so without auto-reset it gets no second chance by movement.
	if (!must && Random::between(0, 99) >= probability) {
		set_hatched(true);
		return;
	}
	// The action may take the egg out of the world.
	const Game_object_shared keep = shared_from_this();
	// Remembered because an egg that was never placed also has no chunk or owner afterwards, and
	// must not be taken for one its action removed.
	const bool placed = get_chunk() != nullptr || get_owner() != nullptr;
	hatching = true;
	do_kind_action(obj, must);
	hatching = false;
	if (placed && get_chunk() == nullptr && get_owner() == nullptr) {
		// The action took the egg out of the world.
		return;
	}
	// A once egg with a running effect stays in the world until end_effect() removes it.
	if (has_running_effect() || !is_once()) {
		set_hatched(true);
	} else {
		remove_once();
	}
}

void Egg_object::end_effect(Game_object* obj, bool must) {
	// stop_effect() returns false by default, so the hatched flag is cleared only for kinds that
	// report a stop.
	if (stop_effect(obj, must) && is_auto_reset()) {
		set_hatched(false);
	}
	if (is_once()) {
		const Game_object_shared keep = shared_from_this();
		remove_once();
	}
}

// Clears the hatched flag without asking for auto-reset, so even a spent egg can fire again.
bool Egg_object::reset() {
	if (is_hatched() && has_running_effect()) {
		stop_effect(nullptr, true);
	}
	set_hatched(false);
	return true;
}

Egg_object::~Egg_object() = default;

void Egg_object::set_animator(std::unique_ptr<Animator> a) {
	animator = std::move(a);
}

bool Egg_object::is_shown() const {
	return animator != nullptr || Egglike_game_object::is_shown();
}

void Egg_object::activate(int event) {
	if (event == 2 && Game_object::edit_in_studio()) {
		return;
	}
	if (!edit_in_studio()) {
		hatch(nullptr, false);
	}
	// Undoes the mark hatch() has just set, so an animated egg can be activated again and again.
	if (animator) {
		set_hatched(false);
	}
}

void Egg_object::paint() {
	// An egg with an animator is drawn even while eggs are hidden, and being painted is what
	// restarts a stopped animation.
	if (animator) {
		if (!animator->is_animating()) {
			animator->restart_soon();
		}
		Ireg_game_object::paint();
	} else {
		Egglike_game_object::paint();
	}
	paint_area_outline();
}

void Egg_object::paint_area_outline() {
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr || area.w <= 0 || area.h <= 0) {
		return;
	}
	// Mode -1 outlines the areas of all types, any other value only those of the matching type.
	const int mode = gwin->get_egg_area_mode();
	if (mode != -1 && mode != type) {
		return;
	}
	Image_buffer8* buffer = current_paint_buffer();
	if (buffer == nullptr) {
		return;
	}
	const uint8_t colour = static_cast<uint8_t>(80 + get_palette_transform());
	const Actor* main = avatar();
	int x0 = 0;
	int y0 = 0;
	gwin->tile_to_screen(area.x - 1, area.y - 1, main != nullptr ? main->get_lift() : 0, x0, y0);
	const int x1 = x0 + area.w * c_tilesize;
	const int y1 = y0 + area.h * c_tilesize;
	buffer->draw_line8(colour, x0, y0, x1, y0);
	buffer->draw_line8(colour, x1, y0, x1, y1);
	buffer->draw_line8(colour, x1, y1, x0, y1);
	buffer->draw_line8(colour, x0, y1, x0, y0);
	const Game_window::Rect own = gwin->object_screen_rect(this);
	const int cx = own.x + own.w / 2;
	const int cy = own.y + own.h / 2;
	const int mx = (x0 + x1) / 2;
	const int my = (y0 + y1) / 2;
	// Corners and edge middles in turn; lines from the egg's centre to them show which egg an
	// outline belongs to.
	const std::array<std::array<int, 2>, 8> ends{
	    {{x0, y0}, {mx, y0}, {x1, y0}, {x1, my}, {x1, y1}, {mx, y1}, {x0, y1}, {x0, my}}};
	for (const auto& end : ends) {
		buffer->draw_line8(colour, cx, cy, end[0], end[1]);
	}
}
