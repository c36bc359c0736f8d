/*
 * Carries a barge and its riders over the wrapping world. A move or turn first gathers what stands
 * on the footprint, shifts the barge's own tile, takes the riders out of the world, and
 * place_riders puts them back by list index, so the position list and the rider list must stay in
 * step. head_for sets path, heading and delay, and on_timer then takes the steps and queues itself
 * again until the path ends, a step is blocked or the delay is 0. Clearing gathered makes the next
 * move, step or turn collect afresh.
 */
#include "objs/barge_object.h"

#include "actors/actor.h"
#include "actors/pathfinder.h"
#include "files/ticks.h"
#include "game/gamewin.h"
#include "imagewin/image_buffer8.h"
#include "objs/chunk_cache.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "objs/directions.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr int world_tiles = 3072;
constexpr int world_chunks = 192;
constexpr int barge_height = 4;
constexpr int steering_part = 1;  // a part that keeps the barge's heading
constexpr int wide_part = 6;      // a part that widens the footprint to 20 tiles
constexpr int sail_part = 3;      // what leaving the barge on water uses
constexpr int cycled_by_four = 4; // parts whose frames advance as it moves
constexpr int cycled_by_sixteen = 5;
constexpr int outline_colour = 3;

int wrap(int v) {
	return ((v % world_tiles) + world_tiles) % world_tiles;
}

int wrap_chunk_number(int v) {
	return ((v % world_chunks) + world_chunks) % world_chunks;
}

// The shorter way round the world for a difference of two coordinates. From x 3070 to x 2 the
// difference is -3068, which becomes 4: four tiles east across the seam.
int shorter(int d) {
	if (d > world_tiles / 2 - 1) {
		return d - world_tiles;
	}
	if (d < -(world_tiles / 2 - 1)) {
		return d + world_tiles;
	}
	return d;
}

// The wrapped x lies in [start, start + size) of the world's circle.
bool within(int v, int start, int size) {
	// Wrapping the difference lets a span cross the seam: with start 3068 and size 8, x 2 gives 6
	// and lies within.
	return wrap(v - start) < size;
}
} // namespace

Barge_object::Barge_object(int shapenum, int framenum, int tilex, int tiley, int lft, int xt, int yt, int d)
    : Container_game_object(shapenum, framenum, tilex, tiley, lft), xtiles(static_cast<uint8_t>(xt)),
      ytiles(static_cast<uint8_t>(yt)), dir(static_cast<uint8_t>(d)) {
	set_center();
}

Barge_object::~Barge_object() {
	Game_window* g = Game_window::get_instance();
	if (Timer_queue* queue = g != nullptr ? g->get_tqueue() : nullptr) {
		// The barge can hold several queue entries, so one removal may not be enough.
		while (in_queue() && queue->remove(this)) {
		}
	}
	if (g != nullptr) {
		g->forget_barge(this);
	}
}

void Barge_object::set_center() {
	const Tile_pos t = get_tile_pos();
	// An 8 by 16 barge at (100, 100) has its center at (96, 92). Turns rotate around this tile.
	center = Tile_pos(wrap(t.x - xtiles / 2), wrap(t.y - ytiles / 2), t.z);
}

bool Barge_object::has_object(const Game_object* obj) const {
	return std::any_of(riders.begin(), riders.end(), [obj](const Game_object_shared& r) { return r.get() == obj; });
}

Tile_rect Barge_object::ground_rect() const {
	const Tile_pos t = get_tile_pos();
	return Tile_rect{wrap(t.x - xtiles + 1), wrap(t.y - ytiles + 1), xtiles, ytiles};
}

bool Barge_object::add(Game_object* obj, bool, bool, bool) {
	riders.push_back(obj->shared_from_this());
	return false;
}

void Barge_object::remove(Game_object* obj) {
	obj->set_owner(nullptr);
	Game_object_shared keep;
	obj->remove_self(&keep);
}

void Barge_object::activate(int event) {
	if (event == 2) {
		Game_object::edit_in_studio();
		return;
	}
	edit_in_studio();
}

void Barge_object::collect_riders() {
	World_chunk* home = get_chunk();
	World_map* map = world_map();
	if (home == nullptr || map == nullptr) {
		return;
	}
	fixed_heading = false;
	// Permanent riders stand at the front of the list, so cutting it to their count drops just
	// what an earlier gathering added.
	riders.resize(static_cast<size_t>(std::max(permanent_count, 0)));
	const Tile_rect foot = ground_rect();
	const int lift = get_lift();
	const int first_cx = foot.x / 16;
	const int first_cy = foot.y / 16;
	const int last_cx = wrap(foot.x + foot.w - 1) / 16;
	const int last_cy = wrap(foot.y + foot.h - 1) / 16;
	// The loops end on equality, not on a greater-than test, because a footprint over the seam
	// runs from chunk 191 to chunk 0.
	for (int cy = first_cy;; cy = wrap_chunk_number(cy + 1)) {
		for (int cx = first_cx;; cx = wrap_chunk_number(cx + 1)) {
			World_chunk* chunk = map->get_chunk(cx, cy);
			chunk->walk_objects([&](Game_object* obj) {
				if (obj == this || obj->is_egg() || obj->get_owner() == this) {
					return;
				}
				const Tile_pos t = obj->get_tile_pos();
				if (!within(t.x, foot.x, foot.w) || !within(t.y, foot.y, foot.h)) {
					return;
				}
				const Shape_info& info = obj->get_info();
				// What ends at or below the barge's lift lies under it and does not ride.
				if (t.z + info.get_3d_height() <= lift) {
					return;
				}
				const bool any_lift_above = (info.get_tfa(1) & 0x40) != 0;
				// With the barge at lift 2, an ordinary object rides from lift 2 to 6. One with
				// the 0x40 bit rides from lift 1 up without a limit, though at lift 1 it must be
				// at least 2 high to pass the test above.
				if (any_lift_above ? t.z < lift - 1 : (t.z < lift || t.z > lift + 4)) {
					return;
				}
				riders.push_back(obj->shared_from_this());
				if (info.get_barge_type() == steering_part) {
					fixed_heading = true;
				} else if (info.get_barge_type() == wide_part) {
					// The rectangle being searched was taken before this, so the new width reaches
					// the center now but the search only at the next gathering.
					xtiles = 20;
				}
			});
			if (cx == last_cx) {
				break;
			}
		}
		if (cy == last_cy) {
			break;
		}
	}
	set_center();
	// Decided once, from the flat under the center, and kept while it is 0 or 1. It stays at -1
	// when there is no chunk there, and step treats that as water.
	if (on_water < 0) {
		World_chunk* chunk = map->get_chunk(center.x / 16, center.y / 16);
		const Chunk_flats* flats = chunk != nullptr ? chunk->get_terrain() : nullptr;
		if (chunk != nullptr) {
			const bool water =
			    flats != nullptr && flats->get_flat(center.x % 16, center.y % 16).get_info().is_water();
			on_water = water ? 1 : 0;
		}
	}
	gathered = true;
}

void Barge_object::drop_departed_riders() {
	// Riders taken into a container or out of the world since the gathering
	// stay where they went.
	std::erase_if(riders, [this](const Game_object_shared& r) {
		return r->get_chunk() == nullptr || (r->get_owner() != nullptr && r->get_owner() != this);
	});
}

void Barge_object::move(int newtx, int newty, int newlift, int newmap) {
	// Outside the world there is nothing to carry, and riders gathered elsewhere would be wrong
	// for the new place.
	if (get_chunk() == nullptr) {
		Container_game_object::move(newtx, newty, newlift, newmap);
		set_center();
		gathered = false;
		return;
	}
	if (!gathered) {
		collect_riders();
	}
	// The old area has to be marked before the tile changes, since the rectangle is computed from
	// the current position.
	mark_footprint_dirty();
	const Tile_pos old = get_tile_pos();
	World_map* map = world_map();
	const int map_num = newmap >= 0 ? newmap : (map != nullptr ? map->get_num() : -1);
	Container_game_object::move(newtx, newty, newlift, map_num);
	set_center();
	const Tile_pos now = get_tile_pos();
	const int dx = now.x - old.x;
	const int dy = now.y - old.y;
	const int dz = now.z - old.z;
	drop_departed_riders();
	std::vector<Tile_pos> positions;
	positions.reserve(riders.size());
	for (const Game_object_shared& rider : riders) {
		const Tile_pos t = rider->get_tile_pos();
		// The wrap also repairs a shift over the seam: a barge going from x 3071 to 0 gives dx
		// -3071, and a rider at 3070 lands on 3071. The position is read before the rider leaves
		// the world.
		positions.emplace_back(wrap(t.x + dx), wrap(t.y + dy), t.z + dz);
		Game_object_shared keep;
		rider->remove_self(&keep);
		// A timer tick can take two steps, and the frames advance on the first of them only.
		if (!second_step) {
			const int frame = rider->get_framenum();
			const int type = rider->get_info().get_barge_type();
			if (type == cycled_by_four) {
				// Bit 0x20 survives while the low two bits cycle: frame 3 becomes 0 and frame 35
				// becomes 32. The other kind goes up by 4 within 16, so 13 becomes 1.
				rider->change_frame(((frame + 1) & 3) | (frame & 0x20));
			} else if (type == cycled_by_sixteen) {
				rider->change_frame(((frame + 4) & 15) | (frame & 0x20));
			}
		}
	}
	place_riders(positions, map_num);
}

void Barge_object::place_riders(const std::vector<Tile_pos>& positions, int map) {
	set_center();
	const size_t count = std::min(positions.size(), riders.size());
	for (size_t i = 0; i < count; ++i) {
		Game_object* rider = riders[i].get();
		if (static_cast<int>(i) < permanent_count) {
			rider->set_owner(this);
		}
		rider->move(positions[i].x, positions[i].y, positions[i].z, map);
	}
	if (Game_window* g = Game_window::get_instance()) {
		g->scroll_into_view(center);
	}
}

bool Barge_object::step(Tile_pos t, int, bool force) {
	// Gathering comes first because it settles the footprint's width and on_water, which the test
	// below uses.
	if (!gathered) {
		collect_riders();
	}
	int flags;
	// A raised barge flies at its lift even when forced; force drops the test only at lift 0.
	if (get_lift() > 0) {
		flags = move_keep_lift | move_fly;
	} else if (force) {
		flags = move_fly | move_walk | move_swim | move_no_test;
	} else {
		flags = on_water != 0 ? move_swim : move_walk;
	}
	const Tile_pos old = get_tile_pos();
	// The strip is tested at the barge's own lift (the test answers that
	// lift); a step asked to rise or sink, as a timed script's, keeps its
	// own.
	Tile_pos tested = t;
	if (World_chunk::is_move_blocked(xtiles, ytiles, barge_height, old, tested, flags, 0, 0)) {
		return false;
	}
	move(t.x, t.y, t.z);
	World_chunk* chunk = get_chunk();
	Game_window* g = Game_window::get_instance();
	if (chunk != nullptr && g != nullptr && g->get_main_actor() != nullptr) {
		const Tile_pos at = get_tile_pos();
		// The eggs are looked up at the barge's own tile, its south-east corner, and not over the
		// whole footprint.
		Chunk_cache& cache = chunk->need_cache();
		const uint16_t bits = cache.get_egg_bits(at.x % 16, at.y % 16);
		if (bits != 0) {
			// The eggs fire for the Avatar as if it walked there.
			cache.trigger_eggs(g->get_main_actor(), *chunk, at.x, at.y, at.z, old.x, old.y, bits, false);
		}
	}
	return true;
}

void Barge_object::stop_moving() {
	step_delay = 0;
}

void Barge_object::head_for(const Tile_pos& dest, int delay) {
	if (!path) {
		path = std::make_unique<Zombie>();
	}
	const Tile_pos at = get_tile_pos();
	if (!path->new_path(at, dest, nullptr)) {
		step_delay = 0;
		return;
	}
	step_delay = delay;
	const int dy = shorter(dest.y - at.y);
	const int dx = shorter(dest.x - at.x);
	const int d = direction4_of_delta(-dy, dx);
	int forward = 0;
	int side = 0;
	switch (dir) {
	case 0:
		forward = -dy;
		side = dx;
		break;
	case 1:
		forward = dx;
		side = dy;
		break;
	case 2:
		forward = dy;
		side = dx;
		break;
	default:
		forward = -dx;
		side = dy;
		break;
	}
	// The heading is kept while the target lies ahead and at most twice as far to the side. Facing
	// north, 10 tiles ahead and 20 aside keeps it, 21 aside turns the barge. Directions here run 0
	// to 7, hence the doubled dir.
	const int target = forward > 0 && 2 * forward >= std::abs(side) ? dir * 2 : d;
	if (!fixed_heading) {
		turn_to(target);
	}
	Game_window* g = Game_window::get_instance();
	// A barge already travelling keeps its one entry, which picks up the new path; a second entry
	// would double its speed.
	if (get_queue_count() <= 0 && g != nullptr && g->get_tqueue() != nullptr) {
		g->get_tqueue()->add(Ticks::now_ms(), this, 0);
	}
}

void Barge_object::on_timer(uint64_t now, uintptr_t udata) {
	Game_window* g = Game_window::get_instance();
	if (!path || step_delay == 0 || g == nullptr || g->get_moving_barge() != this) {
		return;
	}
	const auto stop = [this] {
		step_delay = 0;
		first_event = false;
		second_step = false;
	};
	Tile_pos next;
	bool done = false;
	if (!path->next_step(next, done) || !step(next, -1, false)) {
		stop();
		return;
	}
	// The barge's first tick takes one step and later ticks take two, so a delay usually covers
	// two tiles.
	if (!first_event) {
		second_step = true;
		if (!path->next_step(next, done) || !step(next, -1, false)) {
			stop();
			return;
		}
		second_step = false;
	}
	// The steps may have fired eggs, so the delay is looked at again before queueing.
	if (step_delay != 0) {
		g->get_tqueue()->add(now + static_cast<uint64_t>(step_delay), this, udata);
	}
	first_event = false;
}

bool Barge_object::turn_to(int d) {
	// Facing west (3) and asked for north (0), -3 becomes 1: one turn right. The result is false
	// also when the barge already faces that way.
	const int quarters = ((d / 2 - dir) % 4 + 4) % 4;
	return quarters == 0 ? false : turn(quarters);
}

bool Barge_object::turn_right() {
	return turn(1);
}

bool Barge_object::turn_around() {
	return turn(2);
}

bool Barge_object::turn_left() {
	return turn(3);
}

bool Barge_object::turn(int quarters) {
	if (!gathered) {
		collect_riders();
	}
	mark_footprint_dirty();
	// The old center stays the pivot for the barge and its riders. An 8 by 16 barge at (100, 100)
	// with center (96, 92) turning right goes to x 16 + 96 + 92 - 100 = 104 and y 100 - 96 + 92 =
	// 96, and its 16 by 8 footprint has the same center. The size enters the sum because the own
	// tile is a corner, and another edge becomes the east or south one.
	const int cx = center.x;
	const int cy = center.y;
	const Tile_pos at = get_tile_pos();
	int nx;
	int ny;
	if (quarters == 1) {
		nx = wrap(ytiles + cx + cy - at.y);
		ny = wrap(at.x - cx + cy);
	} else if (quarters == 3) {
		nx = wrap(cx - cy + at.y);
		ny = wrap(xtiles + cx + cy - at.x);
	} else {
		nx = wrap(xtiles + 2 * cx - at.x);
		ny = wrap(ytiles + 2 * cy - at.y);
	}
	// Turning around keeps the footprint's shape, so it is not tested. A refusal leaves position,
	// heading and riders as they were.
	if (quarters != 2 && !can_rotate(nx, ny)) {
		return false;
	}
	// The base move shifts the barge alone; its own move would carry the riders along unturned.
	Container_game_object::move(nx, ny, at.z);
	dir = static_cast<uint8_t>((dir + quarters) & 3);
	if (quarters != 2) {
		std::swap(xtiles, ytiles);
	}
	drop_departed_riders();
	std::vector<Tile_pos> positions;
	positions.reserve(riders.size());
	for (const Game_object_shared& rider : riders) {
		const Tile_pos t = rider->get_tile_pos();
		const Shape_info& info = rider->get_info();
		// The sizes belong to the frame before the turn, so they are read before change_frame.
		const int rx = info.get_3d_xtiles(rider->get_framenum());
		const int ry = info.get_3d_ytiles(rider->get_framenum());
		if (quarters == 1) {
			positions.emplace_back(wrap(ry + cx + cy - t.y), wrap(t.x - cx + cy), t.z);
		} else if (quarters == 3) {
			positions.emplace_back(wrap(cx - cy + t.y), wrap(rx + cx + cy - t.x), t.z);
		} else {
			positions.emplace_back(wrap(rx + 2 * cx - t.x), wrap(ry + 2 * cy - t.y), t.z);
		}
		Game_object_shared keep;
		rider->remove_self(&keep);
		rider->change_frame(rider->rotated_frame(quarters));
	}
	place_riders(positions, -1);
	return true;
}

bool Barge_object::can_rotate(int newx, int newy) const {
	// The new footprint has width and depth exchanged. Just the strips of it outside the old
	// footprint are tested, since the barge and its riders fill the rest. For the 8 by 16 barge at
	// (100, 100) turning right, these are four columns west, x 89 to 93 exclusive, and four east
	// from x 101, each 8 deep.
	const int nx = newx - ytiles + 1;
	const int ny = newy - xtiles + 1;
	const Tile_pos at = get_tile_pos();
	const int ox = wrap(at.x - xtiles + 1);
	const int oy = wrap(at.y - ytiles + 1);
	const int lift = at.z;
	const int flags = lift == 0 ? (move_walk | move_swim) : (move_keep_lift | move_fly);
	struct Strip {
		bool wanted;
		int x, y, w, h;
	};
	const Strip strips[] = {
	    {ny < oy, nx, ny, ytiles, oy - ny},
	    {oy + ytiles < ny + xtiles, nx, oy + ytiles, ytiles, (ny + xtiles) - (oy + ytiles)},
	    {nx < ox, nx, ny, ox - nx, xtiles},
	    {ox + xtiles < nx + ytiles, ox + xtiles, ny, (nx + ytiles) - (ox + xtiles), xtiles},
	};
	for (const Strip& s : strips) {
		if (!s.wanted) {
			continue;
		}
		int new_lift = lift;
		// Ground that would lift or lower the barge refuses the turn as well.
		if (World_chunk::is_area_blocked(barge_height, lift, s.x, s.y, s.w, s.h, new_lift, flags, 0, -1) ||
		    new_lift != lift) {
			return false;
		}
	}
	return true;
}

bool Barge_object::can_land() const {
	World_map* map = world_map();
	if (map == nullptr) {
		return false;
	}
	const Tile_rect foot = ground_rect();
	const int lift = get_lift();
	for (int j = 0; j < foot.h; ++j) {
		for (int i = 0; i < foot.w; ++i) {
			const int x = wrap(foot.x + i);
			const int y = wrap(foot.y + j);
			World_chunk* chunk = map->get_chunk(x / 16, y / 16);
			// Any answer but -1 means something is in the way on this tile.
			if (chunk->need_cache().top_blocked_lift(lift, x % 16, y % 16) != -1) {
				return false;
			}
			const Chunk_flats* flats = chunk->get_terrain();
			if (flats != nullptr && flats->get_flat(x % 16, y % 16).get_info().is_water()) {
				return false;
			}
		}
	}
	return true;
}

void Barge_object::activate_first_part() {
	// Using a part can lead back here; the inner call then only clears gathered.
	static int active = 0;
	gathered = false;
	if (active > 0) {
		return;
	}
	++active;
	if (on_water == 1) {
		for (const Game_object_shared& rider : riders) {
			if (rider->get_info().get_barge_type() == sail_part && (rider->get_framenum() & 4) == 0) {
				// The copy keeps the part alive, and the loop ends right after, because the
				// activation may change the rider list.
				const Game_object_shared keep = rider;
				keep->activate(1);
				break;
			}
		}
	}
	--active;
}

void Barge_object::footprint_on_screen(const Game_window& g, int& sx, int& sy, int& w, int& h) const {
	// The screen point belongs to the south-east corner, so callers extend the rectangle left and
	// up from it, 8 pixels a tile.
	g.object_screen_pos(this, sx, sy);
	w = xtiles * 8;
	h = ytiles * 8;
}

void Barge_object::paint() {
	Game_window* g = Game_window::get_instance();
	if (g == nullptr || !g->eggs_shown()) {
		return;
	}
	Container_game_object::paint();
	Image_buffer8* buffer = current_paint_buffer();
	if (buffer == nullptr) {
		return;
	}
	int sx;
	int sy;
	int w;
	int h;
	footprint_on_screen(*g, sx, sy, w, h);
	const Shape_library* library = Shape_library::get_instance();
	const uint8_t colour = library != nullptr ? library->get_special_pixel(outline_colour) : 0;
	buffer->fill8_rect(colour, 4, 4, sx - 2, sy - 2);
	buffer->fill8_rect(colour, 4, 4, sx - w, sy - h);
	buffer->fill8_rect(colour, w, 1, sx - w + 1, sy - h + 1);
	buffer->fill8_rect(colour, w, 1, sx - w + 1, sy);
	buffer->fill8_rect(colour, 1, h, sx - w + 1, sy - h + 1);
	buffer->fill8_rect(colour, 1, h, sx, sy - h + 1);
}

void Barge_object::mark_footprint_dirty() const {
	Game_window* g = Game_window::get_instance();
	if (g == nullptr) {
		return;
	}
	int sx;
	int sy;
	int w;
	int h;
	footprint_on_screen(*g, sx, sy, w, h);
	// The margin follows the heading's axis: 15 pixels on the north or west end, 41 on the south
	// or east end, and 10 on both flanks.
	const Game_window::Rect r = (dir & 1) != 0 ? Game_window::Rect{sx - w - 15, sy - h - 10, w + 56, h + 20}
	                                           : Game_window::Rect{sx - w - 10, sy - h - 15, w + 20, h + 56};
	g->add_dirty(g->clip_to_win(r));
}
