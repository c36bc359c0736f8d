/*
 * Shows an actor's belongings by giving each readied object a fixed place in the gump, and takes
 * objects dropped on it. The actor is not stored but looked up from the gump's container each
 * time, so the methods cope with there being none. Places are worked out again at every paint,
 * which keeps the picture in step with what the actor has readied since. A dropped object is tried
 * on the object under the pointer, then on the nearest empty spot, then on the actor as a whole.
 */
#include "gumps/actor_gump.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "gumps/actor_buttons.h"
#include "gumps/checkmark_button.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {
struct Place {
	int x;
	int y;
};
// Indexed by ready spot, so the order matters. The points are measured from the gump's corner, not
// from the object area's.
constexpr std::array<Place, Actor_gump::num_places> places{{
    {114, 10}, {115, 24}, {115, 37}, {115, 55}, {115, 71}, {114, 85},
    {76, 98}, {35, 70}, {37, 56}, {37, 37}, {37, 24}, {37, 11},
}};
constexpr int weight_font = 2;
constexpr int marker_shape = 48;
} // namespace

Actor_gump::Actor_gump(Actor* actor, int px, int py, int shapenum) : Gump(actor, px, py, shapenum, shape_file_gumps) {
	set_object_area(Rect{26, 0, 104, 132}, 22, 124, true);
	add_elem(std::make_unique<Heart_button>(this, 124, 132));
	if (actor != nullptr && actor->get_npc_num() == 0) {
		add_elem(std::make_unique<Disk_button>(this, 124, 115));
		add_elem(std::make_unique<Combat_button>(this, 52, 100));
	}
	add_elem(std::make_unique<Halo_button>(this, 47, 110, actor));
	add_elem(std::make_unique<Combat_mode_button>(this, 48, 132, actor));
	// Comes after set_object_area(), because place_in_spot() measures from that area and pulls
	// objects back into it.
	place_readied();
}

Actor* Actor_gump::actor() const {
	Game_object* shown = get_container();
	return shown != nullptr ? shown->to_actor() : nullptr;
}

Actor* Actor_gump::find_actor(int, int) {
	return actor();
}

void Actor_gump::spot_place(int spot, int& px, int& py) {
	// A spot out of range gets the nearest valid one: 15 gives the place of spot 11.
	const Place& p = places[static_cast<size_t>(std::clamp(spot, 0, num_places - 1))];
	px = p.x;
	py = p.y;
}

// Turns the centre point into the position of the frame's origin within the object area. For spot
// 0 (x 114), area x 26 and a frame reaching 30 left and 5 right, left is 30 + 114 - 18 - 26 = 100.
// Its right edge would pass the width of 104 by 2, so gx becomes 98. The vertical works alike.
void Actor_gump::place_in_spot(Game_object* obj, int spot) const {
	const Shape_frame* frame = obj != nullptr ? obj->lookup_frame().frame : nullptr;
	if (frame == nullptr || spot < 0 || spot >= num_places) {
		return;
	}
	const Rect& area = get_object_area();
	const Place& p = places[static_cast<size_t>(spot)];
	const int xleft = frame->get_xleft();
	const int xright = frame->get_xright();
	const int yabove = frame->get_yabove();
	const int ybelow = frame->get_ybelow();
	const int left = (xleft + p.x - (xleft + xright + 1) / 2 - area.x) & 0xff;
	const int top = (yabove + p.y - (yabove + ybelow + 1) / 2 - area.y) & 0xff;
	const int gx = std::max(left, xleft) - std::max(0, left + xright + 1 - area.w);
	const int gy = std::max(top, yabove) - std::max(0, top + ybelow + 1 - area.h);
	obj->set_gump_place(gx, gy);
}

void Actor_gump::place_readied() {
	const Actor* shown = actor();
	if (shown == nullptr) {
		return;
	}
	for (int spot = 0; spot < num_places; ++spot) {
		if (Game_object* obj = shown->object_in_spot(spot)) {
			place_in_spot(obj, spot);
		}
	}
}

// Compares squared distances, which order the spots as the real ones would. At equal distance the
// lower spot wins, and without an actor every spot counts as empty.
int Actor_gump::find_closest(int mx, int my) const {
	const Actor* shown = actor();
	const int qx = mx - get_x();
	const int qy = my - get_y();
	int best = 1000000;
	int found = -1;
	for (int spot = 0; spot < num_places; ++spot) {
		const Place& p = places[static_cast<size_t>(spot)];
		const int d = (qx - p.x) * (qx - p.x) + (qy - p.y) * (qy - p.y);
		if (d < best && (shown == nullptr || shown->object_in_spot(spot) == nullptr)) {
			best = d;
			found = spot;
		}
	}
	return found;
}

bool Actor_gump::add(Game_object* obj, int mx, int my, int, int, bool dont_check, bool combine) {
	Actor* shown = actor();
	if (obj == nullptr || shown == nullptr) {
		return false;
	}
	// The object under the pointer goes first, so that a drop on a container lands inside it; an
	// object is not added to itself.
	if (Game_object* onto = find_object(mx, my); onto != nullptr && onto != obj && onto->add(obj, true, combine)) {
		return true;
	}
	if (const int spot = find_closest(mx, my); spot >= 0 && shown->add_readied(obj, spot)) {
		return true;
	}
	return shown->add(obj, dont_check, combine);
}

void Actor_gump::paint() {
	// Before the base class paints, so that an object readied since the last paint already has its
	// place.
	place_readied();
	Gump::paint();
	const Actor* shown = actor();
	if (shown == nullptr) {
		return;
	}
	if (shown->is_pair19_worn()) {
		ShapeID(marker_shape, 1, shape_file_gumps).draw_at(get_x() + 36, get_y() + 70);
	}
	if (shown->is_two_handed()) {
		ShapeID(marker_shape, 0, shape_file_gumps).draw_at(get_x() + 36, get_y() + 55);
	}
	Shape_library* shapes = Shape_library::get_instance();
	if (shapes == nullptr) {
		return;
	}
	char text[20];
	// The carried weight is divided by ten for display, so 235 shows as 23. The text is centred in
	// a strip 102 wide that starts 28 from the left: a width of 30 puts it at 28 + 36 = 64.
	std::snprintf(text, sizeof text, "%d/%d", shown->get_weight() / 10, shown->weight_limit());
	const int width = shapes->font_text_width(weight_font, text);
	shapes->draw_font_text(weight_font, text, get_x() + 28 + (102 - width) / 2, get_y() + 120);
}
