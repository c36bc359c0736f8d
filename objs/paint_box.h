#ifndef LNTF_OBJS_PAINT_BOX_H
#define LNTF_OBJS_PAINT_BOX_H

#include "game/gamewin.h"

class Game_object;
class Shape_info;

// What the paint-order comparison needs of one object, worked out once for
// an object that is being placed and reused against every object it meets.
struct Paint_box {
	Game_window::Rect area; // the object's screen rectangle
	const Shape_info* info = nullptr;
	int tx = 0, ty = 0, tz = 0;
	int xs = 0, ys = 0, zs = 0;
	int x_left = 0, x_right = 0;
	int y_near = 0, y_far = 0;
	// A flat object (height 0) occupies the lift below its own.
	int z_bottom = 0, z_top = 0;

	explicit Paint_box(const Game_object& obj);
	Paint_box(const Game_object& obj, const Game_window::Rect& rect);

	// 1 when the box's object is painted after obj, -1 before it, 0 when the
	// two have no order. Not symmetric: the placed object is always the box.
	int compare(const Game_object& obj) const;
	static int compare(const Paint_box& a, const Paint_box& b);
};

// Whether two screen rectangles share a pixel.
inline bool rects_meet(const Game_window::Rect& a, const Game_window::Rect& b) {
	return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

#endif
