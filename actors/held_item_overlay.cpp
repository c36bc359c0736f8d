#include "actors/held_item_overlay.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "shapes/shape_frame.h"
#include "shapes/shapeid.h"

#include <array>
#include <cstdlib>

namespace {
// Item shape, overlay shape, frames facing north and south (plain and for
// a row flag of 1), x and y scale in percent, alternative frames facing west
// and east (plain and for a row flag of 1; negative: none), and the extra y
// offsets that go with an alternative west or east frame.
using Held_item_row = std::array<int, 14>;
constexpr std::array<Held_item_row, 6> held_items{{
        {543, 1102, 0, 0, 0, 0, 100, 100, 0, 0, 0, 0, 6, 6},
        {545, 1102, 1, 1, 1, 1, 100, 100, 1, 1, 1, 1, 6, 6},
        {572, 1102, 2, 2, 2, 2, 100, 100, 2, 2, 2, 2, 6, 6},
        {578, 1102, 3, 3, 3, 3, 100, 100, 3, 3, 3, 3, 6, 6},
        {609, 1102, 4, 4, 4, 4, 100, 100, 4, 4, 4, 4, 6, 6},
        {663, 1102, 5, 5, 5, 5, 100, 100, 5, 5, 5, 5, 6, 6},
}};
// The one item whose standing pose always shows its north frame.
constexpr int always_north_at_rest = 572;

// Offsets (x, y) and row flag for an actor whose standing frame is 24
// pixels tall.
struct Pose_offset {
	int x;
	int y;
	int flag;
};
constexpr Pose_offset north_west[10] = {{-25, -13, 0}, {-22, -16, 0}, {-28, -12, 0}, {-25, -14, 0}, {-25, -17, 1},
                                        {-25, -14, 1}, {-25, -11, 1}, {-25, -14, 1}, {-25, -14, 1}, {-25, -14, 1}};
constexpr Pose_offset south_east[10] = {{-24, -12, 0}, {-24, -10, 0}, {-24, -16, 0}, {-24, -12, 0}, {-24, -15, 1},
                                        {-24, -12, 1}, {-24, -9, 1},  {-24, -12, 1}, {-24, -12, 1}, {-24, -12, 1}};
constexpr Pose_offset south_middle[4] = {{-24, -16, 0}, {-24, -13, 1}, {-24, -10, 1}, {-24, -16, 1}};
constexpr Pose_offset west_middle[4] = {{-25, -17, 0}, {-25, -14, 1}, {-25, -11, 1}, {-25, -17, 1}};
constexpr Pose_offset east_middle[4] = {{-24, -15, 0}, {-24, -11, 1}, {-24, -9, 1}, {-24, -15, 1}};

constexpr int facing_north = 0;
constexpr int facing_south = 16;
constexpr int facing_west = 32;

// v scaled from a 24-pixel standing frame to one of height pixels, to the
// nearest integer with halves away from zero.
int scaled(int v, int height) {
	const int num = v * height;
	const int magnitude = (2 * std::abs(num) + 24) / 48;
	return num < 0 ? -magnitude : magnitude;
}
} // namespace

bool compose_held_item_frame(const Actor* actor, Held_item_frame& out) {
	out = Held_item_frame{};
	const Game_window* gwin = Game_window::get_instance();
	if (actor == nullptr || (gwin != nullptr && !gwin->shows_shields())) {
		return false;
	}
	const bool avatar = gwin != nullptr && actor == gwin->get_main_actor();
	if (!avatar && actor->get_party_index() < 0 && !actor->get_flag(Actor::in_party)) {
		return false;
	}
	if (actor->get_flag(Actor::invisible) || actor->get_casting_mode() == 2) {
		return false;
	}
	const Game_object* item = actor->object_in_spot(Actor::rhand);
	if (item == nullptr) {
		return false;
	}
	const Held_item_row* row = nullptr;
	for (const Held_item_row& r : held_items) {
		if (r[0] == item->get_shapenum()) {
			row = &r;
		}
	}
	if (row == nullptr) {
		return false;
	}
	const int frame_num = actor->get_framenum();
	const int pose = frame_num & 15;
	if (pose > 9) {
		return false;
	}
	const int facing = frame_num & 0x30;
	const bool middle = pose >= 3 && pose <= 6;
	Pose_offset off;
	if (facing == facing_north) {
		off = north_west[pose];
	} else if (facing == facing_south) {
		off = middle ? south_middle[pose - 3] : south_east[pose];
	} else if (facing == facing_west) {
		off = middle ? west_middle[pose - 3] : north_west[pose];
	} else {
		off = middle ? east_middle[pose - 3] : south_east[pose];
	}
	const ShapeID body(actor->get_shapenum(), 0, actor->get_shapefile());
	const Shape_frame* standing = body.lookup_frame().frame;
	const int height = standing != nullptr ? standing->get_yabove() : 24;
	const auto R = [height](int v) { return scaled(v, height); };
	const int flag = off.flag;
	int x;
	int y;
	int column;
	bool mirrored = false;
	if (facing == facing_north || facing == facing_south) {
		x = R(off.x);
		y = R(off.y);
		if (facing == facing_north) {
			x += pose == 0 ? R(3) - 1 : pose == 1 ? R(2) : pose == 2 ? R(4) : 0;
			y += pose == 0 ? 1 : 0;
		} else if (pose <= 2) {
			x += R(3);
		}
		column = facing == facing_north ? (flag ? 4 : 2) : (flag ? 5 : 3);
	} else {
		const bool west = facing == facing_west;
		x = R(off.y);
		y = R(off.x);
		if (west && pose == 0) {
			x += 2;
			y -= 1;
		} else if (middle) {
			x += west ? 1 : 0;
			y -= 2;
		}
		const int alternative = west ? (flag ? 10 : 8) : (flag ? 11 : 9);
		if ((*row)[static_cast<size_t>(alternative)] >= 0) {
			column = alternative;
			y += R((*row)[west ? 12 : 13]);
		} else {
			column = west ? (flag ? 4 : 2) : (flag ? 5 : 3);
			mirrored = true;
		}
	}
	if ((*row)[0] == always_north_at_rest && pose == 0) {
		column = 2;
		mirrored = false;
	}
	const int overlay_frame = (*row)[static_cast<size_t>(column)] + (mirrored ? 32 : 0);
	const ShapeID overlay((*row)[1], overlay_frame, shape_file_shapes);
	Shape_frame* found = overlay.lookup_frame().frame;
	if (found == nullptr) {
		return false;
	}
	out.frame = found;
	out.x = x;
	out.y = y;
	out.present = true;
	return true;
}
