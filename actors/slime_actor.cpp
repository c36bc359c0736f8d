#include "actors/slime_actor.h"

#include "files/random.h"
#include "objs/world_leave_watch.h"
#include "objs/game_object.h"

#include <algorithm>
#include <array>

namespace {
constexpr Tile_pos no_tile{-1, -1, -1};

// The slime's frame bit for the neighbour in direction i (0 north, 1 east,
// 2 south, 3 west).
constexpr int side_bit(int i) {
	return 1 << (1 + i);
}

// Which neighbour of t the tile is: 0 north .. 3 west two tiles away at
// t's lift; -1 for none.
int neighbour_index(const Tile_pos& t, const Tile_pos& tile) {
	constexpr std::array<std::array<int, 2>, 4> offsets{{{0, -2}, {2, 0}, {0, 2}, {-2, 0}}};
	for (int i = 0; i < 4; ++i) {
		const auto& d = offsets[static_cast<size_t>(i)];
		// The neighbours of a slime on the world's seam lie across it.
		if (tile == Tile_pos(wrap_tile(t.x + d[0]), wrap_tile(t.y + d[1]), t.z)) {
			return i;
		}
	}
	return -1;
}
} // namespace

void Slime_actor::update_frames(const Tile_pos& old_tile, const Tile_pos& new_tile) {
	const bool has_old = old_tile.x != -1;
	const bool has_new = new_tile.x != -1;
	if (!has_old && !has_new) {
		return;
	}
	// The neighbours of each tile are sought around it, so that a slime set
	// down far from where it was still leaves its old neighbours right.
	Game_object_vector found;
	if (has_old) {
		Game_object::search_nearby_at(found, old_tile, get_shapenum(), 2, 8);
	}
	if (has_new) {
		Game_object::search_nearby_at(found, new_tile, get_shapenum(), 2, 8);
	}
	std::sort(found.begin(), found.end());
	found.erase(std::unique(found.begin(), found.end()), found.end());
	if (has_old) {
		for (Game_object* slime : found) {
			if (slime == this) {
				continue;
			}
			const int g = neighbour_index(old_tile, slime->get_tile_pos());
			if (g >= 0) {
				const int frame = slime->get_framenum() & ~(1 | side_bit((g + 2) % 4));
				slime->change_frame(frame + Random::below(2));
			}
		}
	}
	if (has_new) {
		int bits = 0;
		for (Game_object* slime : found) {
			if (slime == this) {
				continue;
			}
			const int h = neighbour_index(new_tile, slime->get_tile_pos());
			if (h >= 0) {
				const int frame = (slime->get_framenum() & ~1) | side_bit((h + 2) % 4);
				slime->change_frame(frame + Random::below(2));
				bits |= side_bit(h);
			}
		}
		change_frame(bits + Random::below(2));
	}
}

void Slime_actor::move(int newtx, int newty, int newlift, int newmap) {
	const Tile_pos old = get_chunk() != nullptr ? get_tile_pos() : no_tile;
	Monster_actor::move(newtx, newty, newlift, newmap);
	update_frames(old, get_chunk() != nullptr ? get_tile_pos() : no_tile);
}

bool Slime_actor::step(Tile_pos dest, int, bool force) {
	const Tile_pos old = get_tile_pos();
	const bool moved = monster_step(dest, -1, force);
	const Tile_pos now = get_tile_pos();
	update_frames(old, now);
	if (old != now && Random::below(6) == 0) {
		make_splat(this, 4, 7, old);
	}
	return moved;
}

void Slime_actor::remove_self(Game_object_shared* keep) {
	if (keep == nullptr && get_chunk() != nullptr) {
		tell_object_leaving(this);
	}
	const Tile_pos old = get_tile_pos();
	Game_object_shared held;
	Npc_actor::remove_self(&held);
	update_frames(old, no_tile);
	if (keep != nullptr) {
		*keep = std::move(held);
	}
}

void Slime_actor::lie_down(bool) {
	Game_object_shared keep;
	remove_self(&keep);
}
