#include "objs/egg_object.h"

#include "game/gamewin.h"
#include "objs/chunks.h"
#include "objs/container_game_object.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/world_map.h"

#include <algorithm>

namespace {
constexpr int egg_shape = 275;
constexpr int path_frame = 6;
} // namespace

Egg_object::Egg_object(int shapenum, int framenum, int tilex, int tiley, int lft, unsigned itype, int prob, int d1,
                       int d2, int d3)
    : Ireg_game_object(shapenum, framenum, tilex, tiley, lft), type(static_cast<uint8_t>(itype & 0xf)),
      probability(static_cast<uint8_t>(prob)), criteria(static_cast<uint8_t>((itype >> 4) & 7)),
      distance(static_cast<uint8_t>((itype >> 10) & 0x1f)), flags(0), data1(static_cast<int16_t>(d1)),
      data2(static_cast<int16_t>(d2)), data3(static_cast<int16_t>(d3)), area{}, solid_area(false) {
	if (type == egg_teleport && shapenum == egg_shape && framenum == path_frame) {
		type = egg_path;
	}
	flags = static_cast<uint8_t>(((itype >> 7) & 1) * nocturnal_bit + ((itype >> 8) & 1) * once_bit +
	                             ((itype >> 15) & 1) * auto_reset_bit);
	if (type != egg_missile && ((itype >> 9) & 1)) {
		flags |= hatched_bit;
	}
	solid_area = criteria == crit_wide_area || criteria == crit_item_placed || type == egg_teleport ||
	             type == egg_teleport_map;
	if (criteria == crit_party_enters && (flags & auto_reset_bit)) {
		criteria = crit_avatar_enters;
	}
}

void Egg_object::init_area() {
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
	const int ax = std::max(0, x);
	const int ay = std::max(0, y);
	area = Tile_rect{ax, ay, std::min(x + w, c_num_tiles) - ax, std::min(y + h, c_num_tiles) - ay};
}

void Egg_object::remove_self(Game_object_shared* keep) {
	if (keep) {
		*keep = shared_from_this();
	}
	if (Container_game_object* holder = get_owner()) {
		holder->remove(this);
	} else if (World_chunk* chunk = get_chunk()) {
		add_dirty();
		chunk->remove_egg(this);
	}
}

void Egg_object::move(int newtx, int newty, int newlift, int newmap) {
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
