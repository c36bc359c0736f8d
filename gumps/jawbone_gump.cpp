/*
 * Shows the teeth a jawbone holds, each at a fixed spot that follows from its slot number, and
 * finds the tooth under a point. Painting and hit testing share the places table and
 * tooth_picture, so a tooth is picked where it is seen. Both call update_teeth on the jawbone
 * before they read its slots, and their orders must stay opposite to each other.
 */
#include "gumps/jawbone_gump.h"

#include "gamemgr/game.h"
#include "objs/jawbone_object.h"
#include "shapes/shape_frame.h"

#include <algorithm>
#include <array>

namespace {
struct Place {
	int x;
	int y;
};
constexpr std::array<Place, Jawbone_gump::num_places> places{{
    {34, 19}, {32, 30}, {31, 37}, {31, 44}, {28, 52}, {31, 57}, {27, 66}, {31, 77}, {40, 82},
    {50, 84}, {57, 80}, {63, 71}, {72, 69}, {70, 61}, {75, 50}, {82, 42}, {83, 36}, {87, 32},
}};

ShapeID tooth_picture(int n) {
	return ShapeID(game_shape("gumps/tooth"), n, shape_file_gumps);
}
} // namespace

Jawbone_gump::Jawbone_gump(Jawbone_object* jawbone, int px, int py)
    : Gump(jawbone, px, py, game_shape("gumps/jawbone"), shape_file_gumps), jawbone(jawbone) {
	set_object_area(Rect{0, 0, 138, 116}, 26, 97, true);
}

// n is clamped, so 25 gives the place of tooth 17 and -3 that of tooth 0.
void Jawbone_gump::tooth_place(int n, int& px, int& py) {
	const Place& p = places[static_cast<size_t>(std::clamp(n, 0, num_places - 1))];
	px = p.x;
	py = p.y;
}

// The coordinates are ignored, since the slot decides where a tooth is shown.
bool Jawbone_gump::add(Game_object* obj, int, int, int, int, bool dont_check, bool combine) {
	return jawbone != nullptr && obj != nullptr && jawbone->add(obj, dont_check, combine);
}

void Jawbone_gump::paint_tooth(int n) const {
	if (jawbone->tooth_in_slot(n) == nullptr) {
		return;
	}
	const Place& p = places[static_cast<size_t>(n)];
	tooth_picture(n).draw_at(get_x() + p.x, get_y() + p.y);
}

void Jawbone_gump::paint() {
	if (lookup_frame().frame != nullptr) {
		draw_at(get_x(), get_y());
	}
	paint_elems();
	if (jawbone == nullptr) {
		return;
	}
	jawbone->update_teeth();
	// Teeth 9-17 overlap 0-8 where the jaw bends; 9 comes last, on top.
	for (int n = 0; n <= 8; ++n) {
		paint_tooth(n);
	}
	for (int n = num_places - 1; n >= 9; --n) {
		paint_tooth(n);
	}
}

bool Jawbone_gump::tooth_hit(int n, int px, int py) const {
	if (jawbone->tooth_in_slot(n) == nullptr) {
		return false;
	}
	const Shape_frame* frame = tooth_picture(n).lookup_frame().frame;
	if (frame == nullptr) {
		return false;
	}
	const Place& p = places[static_cast<size_t>(n)];
	// Makes the point relative to the tooth's hot spot: for tooth 0 at (34, 19), the point (36,
	// 20) becomes (2, 1).
	const int x = px - p.x;
	const int y = py - p.y;
	if (x < -frame->get_xleft() || x > frame->get_xright() || y < -frame->get_yabove() || y > frame->get_ybelow()) {
		return false;
	}
	return frame->contains_point(x, y);
}

Game_object* Jawbone_gump::find_object(int sx, int sy) {
	if (jawbone == nullptr) {
		return nullptr;
	}
	jawbone->update_teeth();
	const int px = sx - get_x();
	const int py = sy - get_y();
	std::array<int, num_places> order{};
	size_t k = 0;
	// The exact reverse of the paint order, which is 0 to 8 and then 17 down to 9, so where teeth
	// overlap the topmost is found first.
	for (int n = 9; n < num_places; ++n) {
		order[k++] = n;
	}
	for (int n = 8; n >= 0; --n) {
		order[k++] = n;
	}
	for (const int n : order) {
		if (!tooth_hit(n, px, py)) {
			continue;
		}
		Game_object* tooth = jawbone->tooth_in_slot(n);
		if (const Shape_frame* own = tooth->lookup_frame().frame) {
			// Reckoned from the tooth's own frame, not its picture in the jaw, so that this frame
			// would be centred on the point. A width of 10 and a left extent of 7 give px + 2,
			// which puts the left edge at px - 5.
			tooth->set_gump_place(px + own->get_xleft() - own->get_width() / 2,
			                      py + own->get_yabove() - own->get_height() / 2);
		}
		return tooth;
	}
	return nullptr;
}
