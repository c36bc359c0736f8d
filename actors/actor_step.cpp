// One step of an actor onto a neighbouring tile: whether it can stand
// there, what a blocker does about it, and what the move changes in the
// world (chunks, eggs, the view, the glide and dormancy).
#include "actors/actor.h"
#include "actors/actor_action.h"
#include "actors/main_actor.h"
#include "actors/npc_actor.h"
#include "files/assertions.h"
#include "files/random.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "game/glide_log.h"
#include "objs/chunk_cache.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "schedules/schedule.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdlib>

namespace {
// Carries an actor one tile onwards and lets the picture glide after it. Both step methods wrap
// the target, test whether it is blocked, apply poison, and only then move through move_into_chunk
// and trigger the eggs there. A blocked step may first push the blocker aside, which can run that
// actor's own step in turn. move_into_chunk starts the glide, and glide_offset later works out
// from the clock how far the picture still lags behind. The two time overrides are shared by all
// actors.
constexpr int walk_dir_dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
// Direction 0 is (0, -1) and each further index turns an eighth of a circle, so 2 is (1, 0) and 4
// is (0, 1). Adding 2 or 6 modulo 8 gives the two sideways directions.
constexpr int walk_dir_dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
// Every movement kind: what a forced step may use.
constexpr uint32_t all_move_kinds = 0xF0;
// Beyond this many tiles from what the players see, an NPC off screen rests.
constexpr int dormant_distance = 41;
// The schedules whose NPCs keep walking out of sight: talking, street work.
constexpr int talk_schedule = 3;
constexpr int street_maintenance_schedule = 33;
// The gear powers that keep poisonous ground from harming the wearer.
constexpr uint16_t poison_proof_powers = (1u << 0) | (1u << 10);
// The shape flag of creatures whose walk shakes the ground.
constexpr int quake_actor_flag = 6;

// Both overrides count only while above zero.
int step_time_override = 0;
int glide_time_override = 0;

int std_step_delay() {
	const Game_window* gwin = Game_window::get_instance();
	return gwin != nullptr ? gwin->get_std_delay() : 200;
}

// Into -1536 .. 1536: the way round the world that is shorter.
int short_delta(int d) {
	// A step from tile 3071 over the edge to tile 0 gives a difference of 3071, which becomes -1
	// here. Without this the glide would take it for a jump across the world.
	while (d > c_num_tiles / 2) {
		d -= c_num_tiles;
	}
	while (d < -c_num_tiles / 2) {
		d += c_num_tiles;
	}
	return d;
}

// Poisonous (and, first, the other flat flag) of the ground of a tile.
struct Flat_flags {
	bool second = false;
	bool poisonous = false;
};

// The second flag tells what the ground is, and poisonous whether it harms this actor: protective
// gear clears only the latter. With a null actor the two are equal. Missing terrain or a flat
// without a shape gives neither.
Flat_flags flat_terrain_flags(const Actor* actor, const World_chunk& chunk, int tx, int ty) {
	Flat_flags out;
	const Chunk_flats* flats = chunk.get_terrain();
	if (flats == nullptr) {
		return out;
	}
	const ShapeID& flat = flats->get_flat(tx, ty);
	if (flat.get_shapenum() < 0) {
		return out;
	}
	const Shape_info& info = flat.get_info();
	out.second = (info.get_tfa(1) & 0x10) != 0;
	out.poisonous = out.second;
	if (actor != nullptr && (actor->get_gear_powers() & poison_proof_powers) != 0) {
		out.poisonous = false;
	}
	return out;
}

// An NPC outside the party, far from the camera actor and from every guest,
// rests until it comes into view again.
bool far_from_players(const Game_window& gwin, const Actor& actor) {
	// Party members never rest by this rule, however far off they are. The camera actor counts
	// only while it is in a chunk.
	if (actor.get_party_index() >= 0) {
		return false;
	}
	const Actor* camera = gwin.get_camera_actor();
	if (camera != nullptr && camera->get_chunk() != nullptr && camera->distance_to(actor) <= dormant_distance) {
		return false;
	}
	return !gwin.near_guest_actor(&actor);
}

void go_dormant(Actor& actor) {
	actor.stop_action();
	actor.set_dormant(true);
	actor.set_frame_time(0);
}

// The step onto dest is blocked: the schedule learns where, the walk stops.
void note_blocked(Actor& actor, const Tile_pos& dest) {
	if (Schedule* s = actor.get_schedule()) {
		s->set_blocked(dest);
	}
	actor.stop_action();
	actor.set_frame_time(0);
}

void trigger_eggs_at(Actor& actor, World_chunk& chunk, const Tile_pos& at, const Tile_pos& old) {
	Chunk_cache& cache = chunk.need_cache();
	if (const uint16_t mask = cache.get_egg_bits(at.x % c_tiles_per_chunk, at.y % c_tiles_per_chunk); mask != 0) {
		cache.trigger_eggs(&actor, chunk, at.x, at.y, at.z, old.x, old.y, mask, false);
	}
}
} // namespace

// Takes coordinates from beyond the world's edge and wraps them. A null actor asks about the bare
// ground, with no gear considered.
bool poisonous_ground_at(const Actor* actor, int x, int y) {
	const Game_window* gwin = Game_window::get_instance();
	World_map* map = gwin != nullptr ? gwin->get_map() : nullptr;
	if (map == nullptr) {
		return false;
	}
	x = wrap_tile(x);
	y = wrap_tile(y);
	const World_chunk* chunk = map->get_chunk(x / c_tiles_per_chunk, y / c_tiles_per_chunk);
	return chunk != nullptr && flat_terrain_flags(actor, *chunk, x % c_tiles_per_chunk, y % c_tiles_per_chunk).poisonous;
}

int Actor::get_step_time_override() {
	return step_time_override;
}

void Actor::set_step_time_override(int ms) {
	step_time_override = ms;
}

int Actor::get_glide_time_override() {
	return glide_time_override;
}

void Actor::set_glide_time_override(int ms) {
	glide_time_override = ms;
}

// The second opinion once tile_is_blocked has refused a tile; false means that the step may go
// ahead. It is not a mere question, because the blocker may be moved by it.
bool Actor::is_step_blocked(Tile_pos& t, bool force) {
	if (std::abs(t.z - get_lift()) >= 2) {
		return true;
	}
	const int dir = direction_to_tile(t);
	Game_object* blocker = find_object_in_direction(this, dir);
	// With no object to blame there is nothing to push, so the refusal stands.
	if (blocker == nullptr) {
		return true;
	}
	if (blocker == this) {
		return false;
	}
	if (blocker->step_aside(this, dir)) {
		return false;
	}
	// The blocker's attempt may have changed the scene even though it reported failure, so the
	// actor's own place and then the tile are looked at again.
	if (t == get_tile_pos()) {
		return false;
	}
	return tile_is_blocked(t, nullptr, force ? all_move_kinds : 0);
}

bool Actor::step_aside(Actor* pusher, int dir) {
	if (pusher == nullptr || get_schedule_type() == combat_schedule || get_frame_time() != 0) {
		return false;
	}
	if (const int pose = get_framenum() & 15; pose >= 10 && pose <= 13) {
		return false;
	}
	const Tile_pos cur = get_tile_pos();
	// Sideways tiles come first, then the four diagonals. Pushed in direction 0, the actor tries
	// 2, 6, 1, 3, 5 and 7.
	const int candidates[6] = {(dir + 2) % 8, (dir + 6) % 8, 1, 3, 5, 7};
	for (const int d : candidates) {
		Tile_pos t(wrap_tile(cur.x + walk_dir_dx[d]), wrap_tile(cur.y + walk_dir_dy[d]), cur.z);
		if (tile_is_blocked(t, nullptr, get_type_flags())) {
			continue;
		}
		if (t.x < 0) {
			break;
		}
		// The result of step is ignored and the position compared instead, because an NPC that
		// goes dormant on arrival returns false although it has moved. Only the first free tile is
		// tried; trading places is left for when none is free.
		step(t, standing_frame_for(d), false);
		const Tile_pos now = get_tile_pos();
		return now.x == t.x && now.y == t.y;
	}
	return trade_places(*pusher);
}

void Actor::move_into_chunk(World_chunk* old_chunk, World_chunk* new_chunk, int tx, int ty, int frame, int lift) {
	// Throws std::bad_weak_ptr for an actor that no shared owner holds.
	const Game_object_shared self(weak_from_this());
	// The shared pointer above keeps the actor alive between leaving the old chunk and joining the
	// new one. A glide is prepared only when both chunks are on the same map.
	bool smooth = false;
	Tile_pos from;
	int carry_x = 0;
	int carry_y = 0;
	if (old_chunk != nullptr) {
		if (old_chunk->get_map() == new_chunk->get_map()) {
			const Game_window* gwin = Game_window::get_instance();
			smooth = gwin == nullptr || gwin->is_smooth_walking();
			from = get_tile_pos();
			if (smooth) {
				// What is left of an unfinished glide has to be read before the position and
				// glide_ms change. Added to the new glide, it keeps the picture from jumping when
				// steps follow quickly.
				glide_offset(carry_x, carry_y);
			}
		}
		old_chunk->remove(this);
	}
	// The position changes between remove and add, so the old chunk lets go of the actor at its
	// old place and the new one takes it at its new. A negative lift or frame keeps the present
	// one.
	set_position(tx, ty, lift >= 0 ? lift : get_lift());
	if (frame >= 0) {
		change_frame(frame);
	}
	new_chunk->add(this);
	glide_ms = 0;
	if (smooth) {
		begin_step_glide(from, carry_x, carry_y);
	}
}

void Actor::begin_step_glide(const Tile_pos& from, int carry_x, int carry_y) {
	glide_ms = 0;
	const Tile_pos cur = get_tile_pos();
	const int dx = short_delta(from.x - cur.x);
	const int dy = short_delta(from.y - cur.y);
	const int dz = from.z - cur.z;
	// Moves of more than two tiles on an axis, or more than five lifts, are shown at once without
	// a glide.
	const bool moved_flat = (dx != 0 || dy != 0) && std::abs(dx) <= 2 && std::abs(dy) <= 2;
	const bool moved_up = dx == 0 && dy == 0 && dz != 0;
	const uint32_t now = static_cast<uint32_t>(Ticks::now_ms());
	if ((moved_flat || moved_up) && std::abs(dz) <= 5) {
		// The subtraction is unsigned, so it stays right when the 32-bit millisecond count wraps
		// round.
		const int since = static_cast<int>(now - last_step_ticks);
		const int std_delay = std_step_delay();
		int interval;
		int extra;
		if (frame_time > 0) {
			interval = frame_time;
			extra = frame_time >> 2;
			// A real gap shorter than two frame times is preferred to the nominal one: frame time
			// 100 and a gap of 160 give 160 + 40 = 200 ms of glide.
			if (last_step_ticks != 0 && since > 0 && since < 2 * frame_time) {
				interval = since;
				extra = since >> 2;
			}
		} else {
			// Without a frame time the pace is learned from the steps themselves. The first step,
			// or one after a pause of three standard delays, starts afresh; a gap of up to 14 ms
			// is too short to learn from and keeps the known pace.
			if (last_step_ticks == 0 || since < 0 || since >= 3 * std_delay) {
				pace = 0;
				interval = std_delay;
			} else if (since <= 14) {
				interval = pace != 0 ? pace : std_delay;
			} else if (pace == 0) {
				pace = since;
				interval = since;
			} else {
				// The old pace weighs three times the new gap: pace 200 and a gap of 120 give 180,
				// and with half of that added the glide lasts 270 ms.
				pace = (since + 3 * pace) / 4;
				interval = pace != 0 ? pace : std_delay;
			}
			extra = interval / 2;
		}
		if (step_time_override > 0) {
			interval = step_time_override;
			extra = step_time_override >> 2;
		}
		glide_start = now;
		// The offset points back to where the actor came from, 8 units a tile and 4 a lift. A step
		// from x = 100 to 101 starts at -8, and rising one lift starts at 4 on both axes.
		glide_dx = carry_x + 8 * dx - 4 * dz;
		glide_dy = carry_y + 8 * dy - 4 * dz;
		glide_ms = glide_time_override > 0 ? glide_time_override : std::max(interval + extra, 30);
		Game_window* gwin = Game_window::get_instance();
		if (gwin != nullptr) {
			gwin->add_gliding_actor(this);
		}
		const bool camera = gwin != nullptr && gwin->get_camera_actor() == this;
		if ((camera || get_npc_num() == 0 || get_flag(in_party)) && glide_log_open()) {
			glide_log_print("%u STEP from %d,%d to %d,%d (by %d,%d) frame %d  %d ms since last  frame_time %d  "
			                "carry %d,%d  start %d,%d  glide %d ms  npc %d%s  pace %d",
			                now, from.x, from.y, cur.x, cur.y, -dx, -dy, get_framenum(),
			                last_step_ticks != 0 ? since : -1, frame_time, carry_x, carry_y, glide_dx, glide_dy,
			                glide_ms, get_npc_num(), camera ? " (camera)" : "", pace);
		}
	}
	// Recorded even when nothing glides, so the next step measures its gap from this one. Zero is
	// read above as no step yet.
	last_step_ticks = static_cast<uint32_t>(Ticks::now_ms());
}

// The offset shrinks evenly to zero: with -8 over 300 ms, 100 ms in leaves 200 * -8 / 300 = -5.
// False means draw the actor on its own tile, whether the glide has ended or what is left rounds
// to nothing.
bool Actor::glide_offset(int& dx, int& dy) const {
	dx = 0;
	dy = 0;
	if (glide_ms <= 0) {
		return false;
	}
	const uint32_t elapsed = static_cast<uint32_t>(Ticks::now_ms()) - glide_start;
	if (elapsed >= static_cast<uint32_t>(glide_ms)) {
		return false;
	}
	const int left = glide_ms - static_cast<int>(elapsed);
	dx = left * glide_dx / glide_ms;
	dy = left * glide_dy / glide_ms;
	return dx != 0 || dy != 0;
}

bool Actor::quake_on_walk() {
	if (!get_info().has_actor_flag(quake_actor_flag)) {
		return false;
	}
	// The shaking itself comes with the earthquake effect; the count of
	// steps between two shakes is kept already.
	quake_steps = (quake_steps + 1) % 5;
	return true;
}

void Actor::drop_if_flying() {
	if (!get_type_flag(tf_fly) || get_chunk() == nullptr) {
		return;
	}
	// The tile goes in by reference and its lift is compared afterwards. The actor falls, and
	// loses 1 to 5 health, only if that lift is below its own.
	Tile_pos floor = get_tile_pos();
	if (World_chunk::is_blocked_at(floor, 1, 0x20, 100)) {
		return;
	}
	if (floor.z < get_lift()) {
		move(floor.x, floor.y, floor.z);
		lose_health(1 + Random::below(5), 0, nullptr);
	}
}

bool Npc_actor::step(Tile_pos dest, int frame, bool force) {
	if (get_flag(paralyzed)) {
		return false;
	}
	Game_window* gwin = Game_window::get_instance();
	World_chunk* old_chunk = get_chunk();
	if (gwin == nullptr || old_chunk == nullptr || old_chunk->get_map() != gwin->get_map()) {
		return false;
	}
	const Tile_pos old = get_tile_pos();
	// Used for refusals that have no blocked tile to report: the walk stops, but the schedule is
	// told nothing.
	const auto refuse = [this] {
		stop_action();
		set_frame_time(0);
		return false;
	};
	// A controlled companion may not go beyond the avatar's reach, and the window is told that
	// this was why the step failed.
	if (this == gwin->get_controlled_actor() && this != gwin->get_main_actor() &&
	    !gwin->within_reach_of_avatar(old, dest)) {
		gwin->set_leash_refused(true);
		return refuse();
	}
	dest.x = static_cast<int16_t>(wrap_tile(dest.x));
	dest.y = static_cast<int16_t>(wrap_tile(dest.y));
	World_chunk* chunk = gwin->get_map()->get_chunk(dest.x / c_tiles_per_chunk, dest.y / c_tiles_per_chunk);
	if (chunk == nullptr) {
		return refuse();
	}
	const int tx = dest.x % c_tiles_per_chunk;
	const int ty = dest.y % c_tiles_per_chunk;
	const bool poisonous = flat_terrain_flags(this, *chunk, tx, ty).poisonous;
	// The order matters: is_step_blocked may push others about, so it runs only when the tile
	// really is blocked. The first test can also change dest.z, and the poison test below needs
	// the lift the actor will stand on.
	if (tile_is_blocked(dest, nullptr, force ? all_move_kinds : 0) && is_step_blocked(dest, force)) {
		note_blocked(*this, dest);
		if (!add_dirty_area(false) && far_from_players(*gwin, *this)) {
			set_dormant(true);
		}
		return false;
	}
	if (poisonous && dest.z == 0) {
		set_flag(Actor::poisoned);
	}
	gwin->camera_actor_moved(this, dest);
	add_dirty_area();
	move_into_chunk(old_chunk, chunk, tx, ty, frame, dest.z);
	trigger_eggs_at(*this, *chunk, dest, old);
	// Besides marking the new place for repainting, the call answers whether it is in view. An NPC
	// that goes dormant here has already moved, yet the step returns false.
	if (!add_dirty_area(false) && far_from_players(*gwin, *this) && get_schedule_type() != talk_schedule &&
	    get_schedule_type() != street_maintenance_schedule) {
		go_dormant(*this);
		return false;
	}
	quake_on_walk();
	return true;
}

bool Main_actor::step(Tile_pos dest, int frame, bool force) {
	// Even a step that turns out to be blocked ends the avatar's rest.
	set_rest_time(0);
	Game_window* gwin = Game_window::get_instance();
	if (gwin == nullptr) {
		return false;
	}
	dest.x = static_cast<int16_t>(wrap_tile(dest.x));
	dest.y = static_cast<int16_t>(wrap_tile(dest.y));
	const int cx = dest.x / c_tiles_per_chunk;
	const int cy = dest.y / c_tiles_per_chunk;
	LNTF_ASSERT(cx >= 0 && cx < c_num_chunks && cy >= 0 && cy < c_num_chunks, "avatar step");
	World_chunk* chunk = gwin->get_map()->get_chunk(cx, cy);
	const int tx = dest.x % c_tiles_per_chunk;
	const int ty = dest.y % c_tiles_per_chunk;
	const bool poisonous = flat_terrain_flags(this, *chunk, tx, ty).poisonous;
	if (tile_is_blocked(dest, nullptr, force ? all_move_kinds : 0) && is_step_blocked(dest, force)) {
		note_blocked(*this, dest);
		return false;
	}
	if (poisonous && dest.z == 0) {
		set_flag(Actor::poisoned);
	}
	gwin->camera_actor_moved(this, dest);
	add_dirty_area();
	World_chunk* old_chunk = get_chunk();
	const Tile_pos old = get_tile_pos();
	// Eggs on the tile being left are ended while the avatar still stands there; those on the new
	// tile are triggered only after the move.
	if (old_chunk != nullptr) {
		Chunk_cache& cache = old_chunk->need_cache();
		if (const uint16_t mask = cache.get_egg_bits(old.x % c_tiles_per_chunk, old.y % c_tiles_per_chunk);
		    mask != 0) {
			cache.end_left_eggs(this, *old_chunk, dest.x, dest.y, dest.z, old.x, old.y, mask, false);
		}
	}
	move_into_chunk(old_chunk, chunk, tx, ty, frame, dest.z);
	add_dirty_area();
	if (chunk != old_chunk) {
		switched_chunks(old_chunk, chunk);
	}
	if (gwin->get_camera_actor() == this) {
		const int roof = chunk->roof_above(tx, ty, dest.z);
		const int level = chunk->get_tile_level(tx, ty);
		// A new roof height updates the dungeon level with it. Under an unchanged roof, a new
		// level counts only if the roof is at 30 or lower. Either change repaints the whole view,
		// since what is hidden above the avatar differs.
		if (roof != gwin->get_roof_lift()) {
			gwin->set_roof_lift(roof);
			gwin->set_dungeon_level(level);
			gwin->set_all_dirty();
		} else if (roof <= 30 && level != gwin->get_dungeon_level()) {
			gwin->set_dungeon_level(level);
			gwin->set_all_dirty();
		}
	}
	// Comes after the roof and level are updated, so whatever an egg sets off finds the view
	// already matching the new tile.
	trigger_eggs_at(*this, *chunk, dest, old);
	quake_on_walk();
	return true;
}
