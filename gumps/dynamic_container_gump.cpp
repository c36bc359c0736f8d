/*
 * Runs a container gump whose behaviour comes from its gump_info record: snap zones, a name and
 * debug flags. A drop enters through add, which turns the screen point into object-area
 * coordinates, asks find_snap_zone which zone owns it, moves it to that zone's snap point and
 * leaves the placing to Container_gump. Painting also goes through the base, with the debug
 * overlay drawn on top. Wheel and key events are offered to the widgets in order until one takes
 * them. Sums with snap-zone coordinates are done in 64 bits and clamped before they go back to
 * int.
 */
#include "gumps/dynamic_container_gump.h"

#include "app/key_translation.h"
#include "friend/target_play.h"
#include "game/gamewin.h"
#include "gumps/gump_widget.h"
#include "imagewin/image_buffer8.h"
#include "objs/container_game_object.h"
#include "objs/game_object.h"
#include "shapes/shape_frame.h"

#include <SDL3/SDL_events.h>
#include <algorithm>
#include <cstdint>
#include <ios>
#include <iostream>
#include <limits>

namespace {
// Snapped drop points stay well inside what the object area's arithmetic
// holds, whatever the data's snap points.
constexpr int64_t far_point = int64_t{1} << 24;

// Cuts to 16777216 either way, far inside int, so that ordinary offsets added or subtracted later
// cannot overflow.
int clamp_point(int64_t v) {
	return static_cast<int>(std::clamp(v, -far_point, far_point));
}

// Values out of range stop at the nearest limit, where a plain cast could wrap a far-off line back
// into view.
int32_t clamp32(int64_t v) {
	return static_cast<int32_t>(
	    std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The right and bottom edges are outside: a zone at x 10 and 5 wide holds 10 to 14, so zones set
// side by side share no point. A width or height of 0 holds nothing.
bool zone_has(const Snap_zone& z, int64_t px, int64_t py) {
	return z.x <= px && px < static_cast<int64_t>(z.x) + z.w && z.y <= py && py < static_cast<int64_t>(z.y) + z.h;
}

// Four one-pixel lines around the rectangle.
void outline(Image_buffer8& buffer, uint8_t colour, int64_t x, int64_t y, int64_t w, int64_t h) {
	buffer.fill8_rect(colour, clamp32(w), 1, clamp32(x), clamp32(y));
	buffer.fill8_rect(colour, clamp32(w), 1, clamp32(x), clamp32(y + h - 1));
	buffer.fill8_rect(colour, 1, clamp32(h), clamp32(x), clamp32(y));
	buffer.fill8_rect(colour, 1, clamp32(h), clamp32(x + w - 1), clamp32(y));
}
} // namespace

bool is_dynamic_gump_shape(int gump_shape) {
	const std::shared_ptr<const Gump_info> info = Gump_info::find(gump_shape);
	return info != nullptr && info->is_dynamic();
}

// The base lays the gump out first; the record then adds its own data. Any debug flag switches
// debug on, even where the caller passed false. The member is written as this->debug because the
// parameter hides it.
Dynamic_container_gump::Dynamic_container_gump(Game_object* container, int px, int py, int shapenum, bool debug)
    : Container_gump(container, px, py, shapenum), debug(debug) {
	set_handles_kbd(true);
	record = Gump_info::find(shapenum);
	if (record) {
		if (!record->snap_zones.empty()) {
			// Points into the record, which must therefore be held for as long as the zones are
			// used.
			snap_zones = &record->snap_zones;
		}
		gump_name = record->name;
		debug_flags = record->debug_flags;
		if (debug_flags != 0) {
			this->debug = true;
		}
	}
	if (traced()) {
		const Rect& area = get_object_area();
		std::cerr << "[DynamicGump] Created for shape " << shapenum << ", debug=" << (this->debug ? 1 : 0)
		          << ", debug_flags=0x" << std::hex << debug_flags << std::dec << ", object_area=(" << area.x << ","
		          << area.y << "," << area.w << "," << area.h << ")"
		          << ", snap_zones=" << (snap_zones != nullptr ? snap_zones->size() : 0) << std::endl;
	}
}

Dynamic_container_gump::~Dynamic_container_gump() = default;

// Builds the new gump from the shape number, so the layout is made and the record looked up anew
// instead of being copied. Debug is passed on as it now stands, also when the flags switched it
// on.
Gump* Dynamic_container_gump::clone_for(Game_object* obj, int px, int py) {
	return new Dynamic_container_gump(obj, px, py, get_shapenum(), debug);
}

// One name for the whole gump, wherever the point is. The pointer leads into gump_name and is good
// only while this gump lives.
const char* Dynamic_container_gump::get_item_label(int, int) {
	return gump_name.empty() ? nullptr : gump_name.c_str();
}

uint8_t Dynamic_container_gump::zone_colour(const std::string& type) {
	if (type == "candle") {
		return 1;
	}
	if (type == "reagent") {
		return 8;
	}
	if (type == "focus") {
		return 13;
	}
	return 11;
}

// The point is in object-area coordinates. Of the zones that hold it the highest priority wins;
// two zones of equal priority share their overlap by halves, each taking the half on its own side.
// Null means that no zone holds the point, and add then leaves the drop where it was.
const Snap_zone* Dynamic_container_gump::find_snap_zone(int px, int py) const {
	if (snap_zones == nullptr || snap_zones->empty()) {
		return nullptr;
	}
	std::vector<const Snap_zone*> holding;
	for (const Snap_zone& zone : *snap_zones) {
		if (zone_has(zone, px, py)) {
			holding.push_back(&zone);
		}
	}
	if (holding.empty()) {
		return nullptr;
	}
	const bool trace = traced();
	if (holding.size() == 1) {
		if (trace) {
			std::cerr << "Snap: Single zone '" << holding.front()->id << "' owns point (" << px << "," << py << ")"
			          << std::endl;
		}
		return holding.front();
	}
	if (trace) {
		std::cerr << "Snap: Multiple zones (" << holding.size() << ") contain point (" << px << "," << py << ")"
		          << std::endl;
	}
	const Snap_zone* owner = holding.front();
	// Only a strictly higher priority takes over, so of equals the first in the data starts as
	// owner: priorities 2, 5, 5 give the second zone.
	for (const Snap_zone* zone : holding) {
		if (zone->priority > owner->priority) {
			owner = zone;
		}
	}
	// Each rival of the same priority is set against the owner of the moment, so with three or
	// more overlapping zones the order of the data can matter.
	for (const Snap_zone* zone : holding) {
		if (zone == owner || zone->priority != owner->priority) {
			continue;
		}
		const int64_t left = std::max(owner->x, zone->x);
		const int64_t right = std::min(static_cast<int64_t>(owner->x) + owner->w, static_cast<int64_t>(zone->x) + zone->w);
		const int64_t top = std::max(owner->y, zone->y);
		const int64_t bottom =
		    std::min(static_cast<int64_t>(owner->y) + owner->h, static_cast<int64_t>(zone->y) + zone->h);
		const int64_t ow = right - left;
		const int64_t oh = bottom - top;
		if (ow < 1 || oh < 1 || px < left || px >= right || py < top || py >= bottom) {
			continue;
		}
		// An overlap wider than high is cut into left and right. Zones from 0 to 19 and from 12 to
		// 31 overlap in 12 to 19, 8 wide, so the cut is at 16: x 15 goes to the zone that starts
		// further left, x 16 to the other. With equal x the owner stays.
		if (ow > oh) {
			const int64_t split = left + (ow >> 1);
			const bool on_left = px < split;
			if (on_left ? zone->x < owner->x : zone->x > owner->x) {
				owner = zone;
			}
			if (trace) {
				std::cerr << "  Vertical split at x=" << split << ", point on " << (on_left ? "left" : "right")
				          << ", owner: '" << owner->id << "'" << std::endl;
			}
		} else {
			// A square or taller overlap is cut into top and bottom in the same way. One of 9 rows
			// from y 30 is cut at 34, so the odd row goes to the lower half.
			const int64_t split = top + (oh >> 1);
			const bool on_top = py < split;
			if (on_top ? zone->y < owner->y : zone->y > owner->y) {
				owner = zone;
			}
			if (trace) {
				std::cerr << "  Horizontal split at y=" << split << ", point on " << (on_top ? "top" : "bottom")
				          << ", owner: '" << owner->id << "'" << std::endl;
			}
		}
	}
	if (trace) {
		std::cerr << "Snap: Final owner is '" << owner->id << "'" << std::endl;
	}
	return owner;
}

bool Dynamic_container_gump::add(Game_object* obj, int mx, int my, int sx, int sy, bool dont_check, bool combine) {
	if (obj == nullptr) {
		return false;
	}
	const bool trace = traced();
	const Rect& area = get_object_area();
	const Shape_frame* frame = obj->lookup_frame().frame;
	if (trace) {
		std::cerr << "[DynamicGump::add] ========== ADD CALLED ==========" << std::endl;
		std::cerr << "[DynamicGump::add] gump shape=" << get_shapenum() << " pos=(" << get_x() << "," << get_y()
		          << ") object_area=(" << area.x << "," << area.y << "," << area.w << "," << area.h << ")"
		          << std::endl;
		std::cerr << "[DynamicGump::add] mouse=(" << mx << "," << my << ") screen=(" << sx << "," << sy
		          << ") snap zones: " << (has_snap_zones() ? "yes" : "no") << std::endl;
		std::cerr << "[DynamicGump::add] object shape=" << obj->get_shapenum() << " frame=" << obj->get_framenum()
		          << " gump pos before=(" << obj->get_gx() << "," << obj->get_gy() << ")";
		if (frame != nullptr) {
			std::cerr << " extents: xleft=" << frame->get_xleft() << " xright=" << frame->get_xright()
			          << " yabove=" << frame->get_yabove() << " ybelow=" << frame->get_ybelow();
		}
		std::cerr << std::endl;
	}
	// A -1 or -2 in either coordinate is not taken as a point to snap, and such a call goes on to
	// the base unchanged.
	const bool placed = sx != -1 && sx != -2 && sy != -1 && sy != -2;
	if (has_snap_zones() && placed) {
		const int64_t base_x = static_cast<int64_t>(get_x()) + area.x;
		const int64_t base_y = static_cast<int64_t>(get_y()) + area.y;
		// With the gump at x 100, the area at 8 and sx 131, px is 23; a zone that snaps to x 20
		// then gives sx 128. The offsets are added back because the base is given a screen point.
		const int px = clamp_point(sx - base_x);
		const int py = clamp_point(sy - base_y);
		if (const Snap_zone* zone = find_snap_zone(px, py)) {
			if (trace) {
				std::cerr << "[DynamicGump::add] SNAP ZONE FOUND: " << zone->id << " (type=" << zone->type
				          << ", priority=" << zone->priority << ")" << std::endl;
				std::cerr << "[DynamicGump::add] Snapping from (" << px << "," << py << ") to (" << zone->snap_x
				          << "," << zone->snap_y << ")" << std::endl;
			}
			sx = clamp_point(base_x + zone->snap_x);
			sy = clamp_point(base_y + zone->snap_y);
		}
	}
	if (trace && placed && frame != nullptr) {
		// What the container's own placing will do with the point.
		const int64_t ax = static_cast<int64_t>(sx) - area.x - get_x();
		const int64_t ay = static_cast<int64_t>(sy) - area.y - get_y();
		// Serves the trace only. A point whose shape would stick out is moved to the nearest place
		// that fits: at 58, with 6 pixels to its right in an area 60 wide, it becomes 54.
		const auto predict = [](int64_t p, int before, int after, int side) {
			if (before <= p && p + after <= side) {
				return p;
			}
			return p < before ? static_cast<int64_t>(before) : static_cast<int64_t>(side) - after;
		};
		const int64_t nx = predict(ax, frame->get_xleft(), frame->get_xright(), area.w);
		const int64_t ny = predict(ay, frame->get_yabove(), frame->get_ybelow(), area.h);
		if (nx != ax) {
			std::cerr << "[DynamicGump::add] CLAMPING X: " << ax << " -> " << nx << std::endl;
		}
		if (ny != ay) {
			std::cerr << "[DynamicGump::add] CLAMPING Y: " << ay << " -> " << ny << std::endl;
		}
	}
	const bool result = Container_gump::add(obj, mx, my, sx, sy, dont_check, combine);
	// Starts the count again, so that the next three paints are traced after each drop, taken or
	// refused.
	paint_count = 0;
	if (trace) {
		std::cerr << "[DynamicGump::add] Parent add returned: " << (result ? "true" : "false") << std::endl;
		if (result) {
			std::cerr << "[DynamicGump::add] gump pos after=(" << obj->get_gx() << "," << obj->get_gy() << ")"
			          << std::endl;
			if (frame != nullptr) {
				const int left = obj->get_gx() - frame->get_xleft();
				const int top = obj->get_gy() - frame->get_yabove();
				const bool inside = left >= 0 && top >= 0 && obj->get_gx() + frame->get_xright() <= area.w &&
				                    obj->get_gy() + frame->get_ybelow() <= area.h;
				std::cerr << "[DynamicGump::add] Inside object area: " << (inside ? "YES" : "NO - WILL BE REPOSITIONED!")
				          << std::endl;
			}
		}
		std::cerr << "[DynamicGump::add] ========== ADD END ==========" << std::endl;
	}
	return result;
}

void Dynamic_container_gump::paint() {
	++paint_count;
	const bool trace = traced() && paint_count <= 3;
	const Rect& area = get_object_area();
	if (trace) {
		std::cerr << "[DynamicGump::paint] ========== PAINT #" << paint_count << " ==========" << std::endl;
		std::cerr << "[DynamicGump::paint] gump shape=" << get_shapenum() << " pos=(" << get_x() << "," << get_y()
		          << ") object_area=(" << area.x << "," << area.y << "," << area.w << "," << area.h << ")"
		          << std::endl;
		for (const Game_object* obj : container_items(get_container())) {
			const Shape_frame* frame = obj->lookup_frame().frame;
			std::cerr << "[DynamicGump::paint] before: shape=" << obj->get_shapenum() << " gump pos=("
			          << obj->get_gx() << "," << obj->get_gy() << ")";
			if (frame != nullptr) {
				const int left = obj->get_gx() - frame->get_xleft();
				const int top = obj->get_gy() - frame->get_yabove();
				const int right = obj->get_gx() + frame->get_xright();
				const int bottom = obj->get_gy() + frame->get_ybelow();
				const auto in = [&area](int x, int y) { return x >= 0 && y >= 0 && x < area.w && y < area.h; };
				std::cerr << " area rel=(" << left << "," << top << ") top-left in=" << (in(left, top) ? "Y" : "N")
				          << " bottom-right in=" << (in(right, bottom) ? "Y" : "N");
			}
			std::cerr << std::endl;
		}
	}
	Container_gump::paint();
	if (trace) {
		for (const Game_object* obj : container_items(get_container())) {
			std::cerr << "[DynamicGump::paint] after: shape=" << obj->get_shapenum() << " gump pos=(" << obj->get_gx()
			          << "," << obj->get_gy() << ")" << std::endl;
		}
		std::cerr << "[DynamicGump::paint] ========== PAINT END ==========" << std::endl;
	}
	if (debug) {
		paint_overlay();
	}
}

// Each bit of debug_flags switches on a layer of its own; debug without flags draws nothing.
void Dynamic_container_gump::paint_overlay() const {
	Image_buffer8* buffer = current_paint_buffer();
	if (buffer == nullptr) {
		return;
	}
	const Rect& area = get_object_area();
	const int64_t x0 = static_cast<int64_t>(get_x()) + area.x;
	const int64_t y0 = static_cast<int64_t>(get_y()) + area.y;
	const int64_t w = area.w;
	const int64_t h = area.h;
	if ((debug_flags & 0x01) != 0) {
		outline(*buffer, area_colour, x0, y0, w, h);
	}
	if ((debug_flags & 0x02) != 0) {
		if (w > 10) {
			// The lines begin one step in, leaving the edge to the outline: a width of 35 gives
			// lines at 10, 20 and 30.
			for (int64_t x = x0 + 10; x < x0 + w; x += 10) {
				buffer->fill8_rect(area_colour, 1, clamp32(h), clamp32(x), clamp32(y0));
			}
		}
		if (h > 10) {
			for (int64_t y = y0 + 10; y < y0 + h; y += 10) {
				buffer->fill8_rect(area_colour, clamp32(w), 1, clamp32(x0), clamp32(y));
			}
		}
	}
	if ((debug_flags & 0x04) != 0) {
		if (h > 5) {
			for (int64_t y = y0 + 5; y < y0 + h; y += 10) {
				buffer->fill8_rect(offset_row_colour, clamp32(w), 1, clamp32(x0), clamp32(y));
			}
		}
		if (w > 5) {
			for (int64_t x = x0 + 5; x < x0 + w; x += 10) {
				buffer->fill8_rect(offset_column_colour, 1, clamp32(h), clamp32(x), clamp32(y0));
			}
		}
	}
	// Must stand before the loop, which follows snap_zones without a test of its own.
	if (!has_snap_zones() || (debug_flags & 0x18) == 0) {
		return;
	}
	for (const Snap_zone& zone : *snap_zones) {
		const uint8_t colour = zone_colour(zone.type);
		if ((debug_flags & 0x08) != 0) {
			outline(*buffer, colour, x0 + zone.x, y0 + zone.y, zone.w, zone.h);
		}
		if ((debug_flags & 0x10) != 0 && zone.snap_x >= 0 && zone.snap_x < w && zone.snap_y >= 0 && zone.snap_y < h) {
			const int sx = clamp32(x0 + zone.snap_x);
			const int sy = clamp32(y0 + zone.snap_y);
			// A small cross, three pixels each way. The stroke across is left out at column 0 and
			// the upright at row 0, where their first pixel would fall outside the area; a snap
			// point at (0, 5) gets the upright alone.
			if (zone.snap_x > 0) {
				buffer->fill8_rect(colour, 3, 1, sx - 1, sy);
			}
			if (zone.snap_y > 0) {
				buffer->fill8_rect(colour, 1, 3, sx, sy - 1);
			}
		}
	}
}

void Dynamic_container_gump::update_gump() {
	bool changed = false;
	for (const auto& widget : get_elems()) {
		// run comes first, so that one widget's change does not keep the later ones from running.
		changed = widget->run() || changed;
	}
	if (changed) {
		if (Game_window* gwin = Game_window::get_instance()) {
			gwin->set_all_dirty();
		}
	}
}

bool Dynamic_container_gump::mouse_wheel_down(int sx, int sy) {
	for (const auto& widget : get_elems()) {
		if (widget->mouse_wheel_down(sx, sy)) {
			return true;
		}
	}
	return false;
}

bool Dynamic_container_gump::mouse_wheel_up(int sx, int sy) {
	for (const auto& widget : get_elems()) {
		if (widget->mouse_wheel_up(sx, sy)) {
			return true;
		}
	}
	return false;
}

// Only key presses and text input go on to the widgets; a key release, or an event that could not
// be translated, is returned as not handled.
bool Dynamic_container_gump::handle_kbd_event(const SDL_Event& event) {
	int key = 0;
	int chr = 0;
	const bool translated = translate_key_event(event, key, chr, false);
	if (event.type != SDL_EVENT_KEY_DOWN && event.type != SDL_EVENT_TEXT_INPUT) {
		return false;
	}
	if (!translated) {
		return false;
	}
	const bool trace = traced();
	if (trace) {
		// In this trace chr is the key code and unicode the character.
		std::cerr << "[DynamicGump::handle_kbd_event] chr=" << key << " unicode=" << chr
		          << " elems=" << get_elems().size() << std::endl;
	}
	for (const auto& widget : get_elems()) {
		if (widget->key_down(key, chr)) {
			if (trace) {
				std::cerr << "[DynamicGump::handle_kbd_event] Handled by widget" << std::endl;
			}
			return true;
		}
	}
	return false;
}
