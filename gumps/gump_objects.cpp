// The object area of gumps: where a container's objects are shown, how they
// are placed, found, dropped in, taken out and sorted.
#include "app/targeting_settings.h"
#include "friend/state_relays.h"
#include "game/gamewin.h"
#include "gamemgr/game.h"
#include "gumps/checkmark_button.h"
#include "gumps/dynamic_widgets.h"
#include "gumps/gump.h"
#include "gumps/gump_objects.h"
#include "imagewin/image_buffer8.h"
#include "objs/container_game_object.h"
#include "objs/game_object.h"
#include "shapes/shape_frame.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/gump_info.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace {
// The places of objects are bytes: an area larger than that could not be
// filled and would be scanned in vain.
constexpr int max_area_side = 255;
// The area's corner lies within a gump's picture, whose sides fit 16 bits;
// a corner from a modder's table beyond that would only overflow the sums
// of screen places.
constexpr int max_area_offset = 1 << 16;
// Marks an object that has no place in its gump yet.
constexpr int no_place = 255;

// Gives null both for no object and for an object that is no container, so callers need one test
// for the two.
Container_game_object* as_box(Game_object* obj) {
	return obj != nullptr ? obj->to_container() : nullptr;
}

// The container's objects in ring order, read while the ring is marked as
// being walked.
std::vector<Game_object*> ring_of(const Container_game_object& box) {
	std::vector<Game_object*> objs;
	box.begin_walk();
	// The ring is copied and the walk mark lifted before anyone uses the objects. An empty
	// container gives an empty list, and a chain that ends in null instead of closing is accepted
	// too.
	if (Game_object* const first = box.get_first_content()) {
		Game_object* obj = first;
		do {
			objs.push_back(obj);
			obj = obj->get_next();
		} while (obj != nullptr && obj != first);
	}
	box.end_walk();
	return objs;
}

// A rectangle in the object area's own coordinates, x and y being its top left corner. x + w and y
// + h lie just outside it, so boxes that only touch do not overlap.
struct Box {
	int x;
	int y;
	int w;
	int h;
};

// The summed areas where a overlaps what is taken; the sum stops once it
// reaches limit, since the caller wants only a smaller one.
int64_t overlap(const Box& a, const std::vector<Box>& taken, int64_t limit) {
	int64_t sum = 0;
	for (const Box& b : taken) {
		// A 10 x 10 box at 0,0 and another at 6,4 share 4 x 6 pixels, which adds 24. Spots covered
		// by two taken boxes count twice, so crowded places score worse.
		const int w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
		const int h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
		if (w > 0 && h > 0) {
			sum += static_cast<int64_t>(w) * h;
			if (sum >= limit) {
				break;
			}
		}
	}
	return sum;
}

// The first place of a w x h rectangle, in 2-pixel steps row by row, that
// overlaps nothing taken, else the first that overlaps least; false when the
// rectangle does not fit in the area at all.
bool find_place(int area_w, int area_h, int w, int h, const std::vector<Box>& taken, int& px, int& py) {
	// On false px and py are left as they were, and the caller has to choose a place itself.
	if (w > area_w || h > area_h) {
		return false;
	}
	int64_t best = std::numeric_limits<int64_t>::max();
	// Only even places are tried: in an area 20 wide, a rectangle 9 wide is tried at 0 to 10,
	// since 12 + 9 passes the edge.
	for (int cy = 0; cy + h <= area_h; cy += 2) {
		for (int cx = 0; cx + w <= area_w; cx += 2) {
			const int64_t o = taken.empty() ? 0 : overlap(Box{cx, cy, w, h}, taken, best);
			// The first place tried always beats the starting value, so px and py are set whenever
			// the rectangle fits. The strict comparison keeps the earliest of equal places.
			if (o < best) {
				best = o;
				px = cx;
				py = cy;
				if (o == 0) {
					return true;
				}
			}
		}
	}
	return true;
}

// The sorting category of a shape: weapons, armour, ammunition, containers,
// then in Black Gate a few groups of like things, then the rest.
int sort_category(const Game_object& obj) {
	const Shape_info& info = obj.get_info();
	// The order of the tests decides: an object with both weapon and ammunition data counts as a
	// weapon.
	if (info.get_weapon_info() != nullptr) {
		return 0;
	}
	if (info.get_armor_info() != nullptr) {
		return 1;
	}
	if (info.get_ammo_info() != nullptr) {
		return 2;
	}
	if (info.get_shape_class() == 6) {
		return 3;
	}
	// These shape numbers are grouped only in Black Gate; in another game such a shape falls
	// through to 10, the last category.
	if (game_type == BLACK_GATE) {
		switch (obj.get_shapenum()) {
		case 340:
			return 4;
		case 377:
		case 616:
		case 772:
			return 5;
		case 842:
			return 6;
		case 627:
		case 641:
			return 7;
		case 644:
		case 645:
		case 646:
		case 760:
			return 8;
		case 178:
		case 642:
		case 797:
			return 9;
		default:
			break;
		}
	}
	return 10;
}
} // namespace

void Gump::object_screen_pos(const Game_object* obj, int& sx, int& sy) const {
	// An object's place is that of its frame's origin, relative to the object area, not to the
	// gump. With the gump at 100, the area at 10 and the object at 20, it is shown at 130.
	sx = get_x() + object_area.x + obj->get_gx();
	sy = get_y() + object_area.y + obj->get_gy();
}

bool Gump::container_is_carried() const {
	if (container == nullptr || container->to_actor_const() != nullptr) {
		return false;
	}
	const Game_object* top = container->get_top_owner();
	// An actor's own gump was ruled out above. A container lying in the world has no other object
	// at the top, and one inside a chest has the chest there, so both give false.
	return top != container && top != nullptr && top->to_actor_const() != nullptr;
}

void Gump::set_object_area(Rect area, int check_x, int check_y, bool add_checkmark) {
	// Holding the record here keeps its widget lists alive until the loops below are through. It
	// stays empty for shapes outside the gump shape file, which then get no data-driven widgets.
	std::shared_ptr<const Gump_info> record;
	if (get_shapenum() >= 0 && get_shapefile() == shape_file_gumps) {
		if (const std::shared_ptr<const Gump_info> info = Gump_info::find(get_shapenum())) {
			record = info;
			// The record's values replace the caller's, so the arguments serve only as defaults
			// for gumps whose record leaves them out.
			if (info->has_area) {
				area = Rect{info->object_area[0], info->object_area[1], info->object_area[2], info->object_area[3]};
			}
			if (info->has_checkmark) {
				check_x = info->checkmark_x;
				check_y = info->checkmark_y;
			}
		}
	}
	// Clamped after the record is applied, so that values from either source are bounded. A
	// negative width or height becomes 0, an area in which nothing with a size fits.
	area.x = std::clamp(area.x, -max_area_offset, max_area_offset);
	area.y = std::clamp(area.y, -max_area_offset, max_area_offset);
	area.w = std::clamp(area.w, 0, max_area_side);
	area.h = std::clamp(area.h, 0, max_area_side);
	object_area = area;
	// A gump that already has a check mark, from its own setup or an earlier call, gets no second
	// one.
	if (add_checkmark && std::none_of(elems.begin(), elems.end(), [](const std::unique_ptr<Gump_widget>& widget) {
		    const Gump_button* button = widget->as_button();
		    return button != nullptr && button->is_checkmark();
	    })) {
		elems.push_back(std::make_unique<Checkmark_button>(this, check_x, check_y));
	}
	// The widgets of a data-driven gump, in the record's order by kind.
	if (record) {
		for (const Dynamic_button_info& entry : record->dynamic_buttons) {
			elems.push_back(std::make_unique<Dynamic_button>(this, entry));
		}
		for (const Dynamic_text_info& entry : record->dynamic_texts) {
			elems.push_back(std::make_unique<Dynamic_text_widget>(this, entry));
		}
		for (const Dynamic_shape_info& entry : record->dynamic_shapes) {
			elems.push_back(std::make_unique<Dynamic_shape_widget>(this, entry));
		}
		for (const Dynamic_slider_info& entry : record->dynamic_sliders) {
			elems.push_back(std::make_unique<Dynamic_slider>(this, entry));
		}
	}
}

Game_object* Gump::find_object(int sx, int sy) {
	const Container_game_object* box = as_box(container);
	if (box == nullptr) {
		return nullptr;
	}
	Game_object* found = nullptr;
	// The search goes on after a hit: paint_objects paints in this same ring order, so the last
	// match is the one seen on top.
	for (Game_object* obj : ring_of(*box)) {
		const Shape_frame* frame = obj->lookup_frame().frame;
		// The rectangle is a cheap first test; only then is the picture itself asked, with the
		// point taken relative to the frame's origin.
		if (frame == nullptr || !get_object_rect(obj).has_point(sx, sy)) {
			continue;
		}
		const int ox = get_x() + object_area.x + obj->get_gx();
		const int oy = get_y() + object_area.y + obj->get_gy();
		if (frame->contains_point(sx - ox, sy - oy)) {
			found = obj;
		}
	}
	return found;
}

bool Gump::add(Game_object* obj, int mx, int my, int sx, int sy, bool dont_check, bool combine) {
	(void)combine;
	Container_game_object* box = as_box(container);
	if (box == nullptr || obj == nullptr) {
		return false;
	}
	if (!cheat.hack_mover && !cheat.map_edit_mode && !dont_check) {
		const int cap = box->capacity();
		// A capacity of 0 or less sets no limit here. With capacity 20 and 15 used, a volume of 5
		// still fits and 6 is refused.
		if (cap > 0 && cap < obj->get_volume() + box->get_volume_used()) {
			return false;
		}
	}
	// The object under the pointer gets the first chance to take the dropped one. If it does, the
	// drop is finished and no place in this gump is set.
	if (Game_object* onto = find_object(mx, my); onto != nullptr && onto != obj && onto->accept_dropped(obj)) {
		return true;
	}
	if (!box->add(obj, dont_check, false, false)) {
		return false;
	}
	// All four at -1 means no place was chosen: the object is marked, and place_gump_objects finds
	// it one at the next paint.
	if (mx == -1 && my == -1 && sx == -1 && sy == -1) {
		obj->set_gump_place(no_place, no_place);
		return true;
	}
	// A single -2 is enough to keep the place the object already has.
	if (mx == -2 || my == -2 || sx == -2 || sy == -2) {
		return true;
	}
	const Shape_frame* frame = obj->lookup_frame().frame;
	const int xleft = frame != nullptr ? frame->get_xleft() : 0;
	const int xright = frame != nullptr ? frame->get_xright() : 0;
	const int yabove = frame != nullptr ? frame->get_yabove() : 0;
	const int ybelow = frame != nullptr ? frame->get_ybelow() : 0;
	// Moves the origin just far enough for the whole frame to lie inside. With a side of 100, 10
	// pixels before the origin and 15 after it, 95 becomes 85 and 4 becomes 10.
	const auto keep_in = [](int p, int before, int after, int side) {
		if (before <= p && p + after <= side) {
			return p;
		}
		return p < before ? before : side - after;
	};
	// sx and sy are the screen point of the object's origin; taking off the gump's and the area's
	// corner reverses the sum in object_screen_pos.
	const int px = keep_in(sx - object_area.x - get_x(), xleft, xright, object_area.w);
	const int py = keep_in(sy - object_area.y - get_y(), yabove, ybelow, object_area.h);
	obj->set_gump_place(px & 0xff, py & 0xff);
	return true;
}

void Gump::remove_object(Game_object* obj) {
	Container_game_object* box = as_box(container);
	if (box == nullptr || obj == nullptr) {
		return;
	}
	box->remove(obj);
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
		gwin->paint_dirty();
	}
}

void place_gump_objects(const Gump& gump) {
	Game_object* const shown = gump.get_container();
	const Container_game_object* box = as_box(shown);
	if (box == nullptr || box->get_first_content() == nullptr) {
		return;
	}
	const std::vector<Game_object*> objs = ring_of(*box);
	const int area_w = gump.get_object_area().w;
	const int area_h = gump.get_object_area().h;
	// Objects that all share one place were never laid out: they all get
	// new places.
	if (objs.size() >= 2 && std::all_of(objs.begin(), objs.end(), [&objs](const Game_object* obj) {
		    return obj->get_gx() == objs.front()->get_gx() && obj->get_gy() == objs.front()->get_gy();
	    })) {
		for (Game_object* obj : objs) {
			obj->set_gump_place(no_place, no_place);
		}
	}
	const auto is_placed = [area_w, area_h](const Game_object* obj, const Shape_frame& frame) {
		// The mark for no place is tested first, whatever the frame and area sizes are.
		if (obj->get_gx() == no_place && obj->get_gy() == no_place) {
			return false;
		}
		const int left = obj->get_gx() - frame.get_xleft() + 1;
		const int top = obj->get_gy() - frame.get_yabove() + 1;
		const int right = left + frame.get_xright() - 1;
		const int bottom = top + frame.get_ybelow() - 1;
		const auto inside = [area_w, area_h](int px, int py) {
			return px >= 0 && px < area_w && py >= 0 && py < area_h;
		};
		return inside(left, top) && inside(right, bottom);
	};
	std::vector<Box> taken;
	if (smart_placement) {
		// Objects that already have a place are all gathered before any new one is given, so a new
		// object also avoids those that come later in the ring.
		for (const Game_object* obj : objs) {
			const Shape_frame* frame = obj->lookup_frame().frame;
			if (frame != nullptr && is_placed(obj, *frame)) {
				taken.push_back(Box{obj->get_gx() - frame->get_xleft(), obj->get_gy() - frame->get_yabove(),
				                    frame->get_width(), frame->get_height()});
			}
		}
	}
	int cur_x = 0;
	int cur_y = 0;
	int loops = 0;
	for (Game_object* obj : objs) {
		const Shape_frame* frame = obj->lookup_frame().frame;
		if (frame == nullptr || is_placed(obj, *frame)) {
			continue;
		}
		const int w = frame->get_width();
		const int h = frame->get_height();
		int px = 0;
		int py = 0;
		// find_place gives the picture's top left corner, while objects store their origin, hence
		// the added xleft and yabove. A frame larger than the area falls back to the row layout
		// below.
		if (smart_placement && find_place(area_w, area_h, w, h, taken, px, py)) {
			obj->set_gump_place(px + frame->get_xleft(), py + frame->get_yabove());
		} else {
			// The picture's right and bottom edges are held at the area's border. In an area 60
			// wide, with cur_x 50, width 20 and xright 5, the edge is 60 and the origin 55.
			obj->set_gump_place(std::min(area_w, cur_x + w) - frame->get_xright(),
			                    std::min(area_h, cur_y + h) - frame->get_ybelow());
			// Neighbours share one pixel column. Rows are 8 pixels apart whatever the heights of
			// the objects, so tall ones overlap the next row.
			cur_x += w - 1;
			if (cur_x >= area_w) {
				cur_x = 0;
				// When the rows run out, the next round starts at the top, 2 pixels lower each
				// time, so it does not cover the last one exactly. In an area 30 high the rows
				// start at 0, 8, 16 and 24, then at 2.
				if (cur_y + 8 >= area_h) {
					++loops;
					cur_y = 2 * loops;
				} else {
					cur_y += 8;
				}
			}
		}
		// Recorded also after the fallback, so the objects still to come avoid this one.
		if (smart_placement) {
			taken.push_back(Box{obj->get_gx() - frame->get_xleft(), obj->get_gy() - frame->get_yabove(), w, h});
		}
	}
}

namespace {
// The gump whose objects the innermost living Gump_objects_placed guard vouches for; null when
// there is none.
const Gump* gump_already_placed = nullptr;
} // namespace

// The former value is kept and put back by the destructor, so guards may nest but must end in
// reverse order. An inner guard for another gump hides the outer one meanwhile.
Gump_objects_placed::Gump_objects_placed(const Gump& gump) : previous(gump_already_placed) {
	gump_already_placed = &gump;
}

Gump_objects_placed::~Gump_objects_placed() {
	gump_already_placed = previous;
}

bool Gump_objects_placed::holds(const Gump& gump) {
	return gump_already_placed == &gump;
}

void Gump::paint_objects() {
	const Container_game_object* box = as_box(container);
	if (box == nullptr || box->get_first_content() == nullptr) {
		return;
	}
	// Places are settled right before painting, so objects added without one are never drawn at
	// the marker place. A caller that has done this already holds a guard to skip it.
	if (!Gump_objects_placed::holds(*this)) {
		place_gump_objects(*this);
	}
	const int base_x = get_x() + object_area.x;
	const int base_y = get_y() + object_area.y;
	for (Game_object* obj : ring_of(*box)) {
		if (obj->lookup_frame().frame != nullptr) {
			obj->ShapeID::draw_at(base_x + obj->get_gx(), base_y + obj->get_gy());
		}
	}
	Image_buffer8* buffer = current_paint_buffer();
	if (buffer == nullptr || cheat.selected.empty()) {
		return;
	}
	const Shape_library* library = Shape_library::get_instance();
	const uint8_t colour = library != nullptr ? library->get_special_pixel(5) : 0;
	for (const Game_object_weak& weak : cheat.selected) {
		// Selected objects are held weakly, so one deleted since gives null here and is skipped.
		const Game_object_shared obj = weak.lock();
		// Only the direct owner counts: a selected object in a bag within this container gets no
		// outline here.
		if (!obj || obj->get_owner() != box) {
			continue;
		}
		if (const Shape_frame* frame = obj->lookup_frame().frame; frame != nullptr && frame->is_rle()) {
			frame->draw_rle_outline(buffer, base_x + obj->get_gx(), base_y + obj->get_gy(), colour);
		}
	}
}

bool Gump::sort_objects() {
	Container_game_object* box = as_box(container);
	// What an actor holds is never rearranged; false tells the caller that nothing was sorted.
	if (box == nullptr || container->to_actor() != nullptr) {
		return false;
	}
	std::vector<Game_object*> objs;
	for (Game_object* obj : ring_of(*box)) {
		// Objects without a frame are left out because the piles below use the frame's sizes
		// without testing it.
		if (obj->lookup_frame().frame != nullptr) {
			objs.push_back(obj);
		}
	}
	struct Keyed {
		int category;
		int shape;
		int frame;
		Game_object* obj;
	};
	std::vector<Keyed> keyed;
	keyed.reserve(objs.size());
	for (Game_object* obj : objs) {
		keyed.push_back(Keyed{sort_category(*obj), obj->get_shapenum(), obj->get_framenum(), obj});
	}
	// A stable sort keeps objects of the same category, shape and frame in ring order, so sorting
	// twice gives the same layout.
	std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
		if (a.category != b.category) {
			return a.category < b.category;
		}
		if (a.shape != b.shape) {
			return a.shape < b.shape;
		}
		return a.frame < b.frame;
	});
	std::vector<Box> piles;
	for (size_t start = 0; start < keyed.size();) {
		size_t end = start + 1;
		// Objects alike in shape and frame are neighbours after the sort, and this run of them
		// becomes one pile.
		while (end < keyed.size() && keyed[end].shape == keyed[start].shape &&
		       keyed[end].frame == keyed[start].frame) {
			++end;
		}
		const Shape_frame* frame = keyed[start].obj->lookup_frame().frame;
		// A pile fans out over at most four places, 2 pixels apart both ways. Six objects 12
		// pixels wide need 12 + 2 * 3 = 18. The limit to the area's sides lets a larger pile still
		// get a place.
		const int n = static_cast<int>(std::min<size_t>(end - start, 4));
		const int w = std::min(frame->get_width() + 2 * (n - 1), object_area.w);
		const int h = std::min(frame->get_height() + 2 * (n - 1), object_area.h);
		int px = 0;
		int py = 0;
		if (!find_place(object_area.w, object_area.h, w, h, piles, px, py)) {
			px = 0;
			py = 0;
		}
		piles.push_back(Box{px, py, w, h});
		for (size_t k = 0; k < end - start; ++k) {
			// The steps are 0, 2, 4 and 6; from the fifth object on, all lie on the fourth. Only
			// places in the gump change, while the container's ring keeps its order.
			const int step = 2 * static_cast<int>(std::min<size_t>(k, 3));
			keyed[start + k].obj->set_gump_place(px + frame->get_xleft() + step, py + frame->get_yabove() + step);
		}
		start = end;
	}
	if (Game_window* gwin = Game_window::get_instance()) {
		gwin->set_all_dirty();
	}
	// Comes after the last place is set, so what it relays is the finished layout.
	relay_actor_state(container);
	return true;
}
