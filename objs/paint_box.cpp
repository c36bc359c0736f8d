/*
 * Decides which of two objects is painted first, from their boxes in the world and their
 * rectangles on the screen. The constructor turns an object's tile and size into inclusive ranges
 * on three axes; compare orders each axis with compare_ranges and then weighs the three answers.
 * Objects whose rectangles do not meet get 0 at once, as neither can cover the other.
 */
#include "objs/paint_box.h"

#include "objs/game_object.h"
#include "shapes/shapeinf/shape_info.h"

namespace {
// Orders two ranges of one axis (from, to): c -1 when the first lies before
// the second, 1 after it; overlap tells whether they share a value.
struct Axis_order {
	int c = 0;
	bool overlap = false;
};

Axis_order compare_ranges(int f1, int t1, int f2, int t2) {
	if (t1 < f2) {
		return {-1, false};
	}
	if (t2 < f1) {
		return {1, false};
	}
	if (f1 < f2) {
		return {-1, true};
	}
	if (f1 > f2) {
		return {1, true};
	}
	// With equal starts the shorter range counts as the later one: 0 to 3 against 0 to 7 gives 1.
	if (t1 < t2) {
		return {1, true};
	}
	if (t1 > t2) {
		return {-1, true};
	}
	return {0, true};
}

Game_window::Rect screen_rect_of(const Game_object& obj) {
	const Game_window* gwin = Game_window::get_instance();
	return gwin ? gwin->object_screen_rect(&obj) : Game_window::Rect{};
}
} // namespace

Paint_box::Paint_box(const Game_object& obj) : Paint_box(obj, screen_rect_of(obj)) {}

Paint_box::Paint_box(const Game_object& obj, const Game_window::Rect& rect) : area(rect), info(&obj.get_info()) {
	const Tile_pos t = obj.get_tile_pos();
	tx = t.x;
	ty = t.y;
	tz = t.z;
	const int frame = obj.get_framenum();
	xs = info->get_3d_xtiles(frame);
	ys = info->get_3d_ytiles(frame);
	zs = info->get_3d_height();
	// The object's tile is the high end of its range: tile 10 with a width of 3 covers 8 to 10.
	x_left = tx - xs + 1;
	x_right = tx;
	y_near = ty;
	y_far = ty - ys + 1;
	z_bottom = zs == 0 ? tz - 1 : tz;
	z_top = tz + zs - 1;
}

int Paint_box::compare(const Game_object& obj) const {
	const Game_window::Rect rect = screen_rect_of(obj);
	if (!rects_meet(area, rect)) {
		return 0;
	}
	return compare(*this, Paint_box(obj, rect));
}

int Paint_box::compare(const Paint_box& a, const Paint_box& b) {
	if (!rects_meet(a.area, b.area)) {
		return 0;
	}
	const Axis_order x = compare_ranges(a.x_left, a.x_right, b.x_left, b.x_right);
	const Axis_order y = compare_ranges(a.y_far, a.y_near, b.y_far, b.y_near);
	const Axis_order z = compare_ranges(a.z_bottom, a.z_top, b.z_bottom, b.z_top);
	const int cx = x.c, cy = y.c, cz = z.c;
	if (cx == 0 && cy == 0 && cz == 0) {
		// The same space: the larger picture goes on top.
		if (a.area.w < b.area.w && a.area.h < b.area.h) {
			return -1;
		}
		if (a.area.w > b.area.w && a.area.h > b.area.h) {
			return 1;
		}
		return 0;
	}
	if (x.overlap && y.overlap && z.overlap) {
		if (a.zs == 0) {
			return b.zs == 0 ? 0 : -1;
		}
		if (b.zs == 0) {
			return 1;
		}
		// Among boxes that share space on the same lift, one taller by more than 1 goes on top:
		// height 5 over 3 does, 4 over 3 does not.
		if (a.tz == b.tz && a.zs > b.zs + 1) {
			return 1;
		}
	}
	if (cx >= 0 && cy >= 0 && cz >= 0) {
		return 1;
	}
	if (cx <= 0 && cy <= 0 && cz <= 0) {
		return -1;
	}
	if (y.overlap) {
		if (x.overlap) {
			// From here on the axes disagree. Boxes that share both ground axes stand one above
			// the other, so the lift decides.
			return cz;
		}
		if (z.overlap) {
			return cx;
		}
		if (cz == 0 || cx == cz) {
			return cx;
		}
		// Lifts are compared in storeys of five: a top at 4 lies in storey 0, a bottom at 5 in
		// storey 1.
		if (cx == 1 && cz == -1 && a.z_top / 5 < b.z_bottom / 5 && b.info->occludes_below()) {
			return -1;
		}
		if (cx == -1 && cz == 1 && b.z_top / 5 < a.z_bottom / 5 && a.info->occludes_below()) {
			return 1;
		}
		return 0;
	}
	if (x.overlap) {
		if (z.overlap || cz == 0) {
			return cy;
		}
		return cy == cz ? cy : 0;
	}
	if (z.overlap) {
		return cx == cy ? cx : 0;
	}
	// A lies a whole five-lift storey lower, although it is in front.
	if (cx == 1 && cy == 1 && cz == -1 && a.z_top / 5 < b.z_bottom / 5) {
		return -1;
	}
	return 0;
}
