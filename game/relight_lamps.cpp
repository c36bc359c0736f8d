/*
 * Rebuilds the shared list of lamps that light a view, from objects in the given chunks, party
 * members and the camera's actor. gather_lamps empties the list and runs the passes in turn; each
 * skips what stands at or above the lift limit, fills in a Lamp from the object's screen position,
 * lift and extents, and appends it. Lighting reads the list through lamps(), and the daylit-room
 * search takes the windows' inner points from it, so gathering must come first.
 * light_source_weight stands apart: it weighs one light by its distance from a viewer.
 */
#include "game/relight.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "game/relight_gather.h"
#include "objs/chunks.h"
#include "shapes/shape_frame.h"
#include "shapes/shapeinf/shape_info.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {
std::vector<Relight::Lamp> lamp_list;

// The tile extents of the object's frame and its height in lifts.
struct Extent {
	int xt;
	int yt;
	int zt;
};

Extent extent_of(const Game_object* obj) {
	const Shape_info& info = obj->get_info();
	const int frame = obj->get_framenum();
	return {info.get_3d_xtiles(frame), info.get_3d_ytiles(frame), info.get_3d_height()};
}

int light_of(const Game_object* obj) {
	return obj->get_info().get_object_light(obj->get_framenum());
}

// Takes a screen pixel, without the 4 pixels per lift that lamp positions have added. Outside the
// lighting area the answer is false, and the inside test must come first to keep the roofs index
// in range.
bool covered(int px, int py) {
	const Relight::Scene& s = Relight::scene();
	return s.inside(px, py) && s.roofs[s.index(px, py)] != 0;
}

// Everything a pass needs of one object placed on the screen.
struct Placed {
	int sx;
	int sy;
	int lift;
	Extent e;
	// Adding 4 pixels per lift gives the ground point, and taking off 4 per tile moves it to the
	// middle of the footprint: sx 100, lift 2 and xt 3 give 100 + 8 - 12 = 96.
	float foot_x() const { return static_cast<float>(sx + 4 * lift - 4 * e.xt); }
	float foot_y() const { return static_cast<float>(sy + 4 * lift - 4 * e.yt); }
};

Placed place(const Game_window& gwin, const Game_object* obj) {
	Placed p{};
	gwin.object_screen_pos(obj, p.sx, p.sy);
	p.lift = obj->get_lift();
	p.e = extent_of(obj);
	return p;
}

void light_sources(Game_window& gwin, World_chunk& chunk, int limit, bool dungeon) {
	const std::set<Game_object*>& sources = dungeon ? chunk.get_lights_on_levels() : chunk.get_lights();
	for (Game_object* obj : sources) {
		const int light = light_of(obj);
		if (obj->get_lift() >= limit || light <= 0) {
			continue;
		}
		const Placed p = place(gwin, obj);
		Relight::Lamp lamp;
		lamp.x = p.foot_x();
		lamp.y = p.foot_y();
		lamp.z = static_cast<float>(4 * (p.lift + p.e.zt));
		// Light 1 gives a radius of 60, and 5 or more gives 140; a dungeon or a roof replaces this
		// with 128.
		lamp.radius = static_cast<float>(20 * std::min(light, 5) + 40);
		lamp.intensity = 1.0f;
		lamp.glow = Relight::is_glow_shape(obj->get_shapenum());
		if (dungeon || covered(p.sx - 4 * p.e.xt, p.sy - 4 * p.e.yt)) {
			lamp.radius = 128;
			lamp.soft_falloff = true;
		}
		if (lamp.glow) {
			if (gwin.roof_below(obj, limit)) {
				continue;
			}
			// Needs lamp.z set already, because the call moves it into burial_z. The glow's own
			// falloff, radius and intensity then override the values chosen above, roofed or not.
			lamp.center_on_frame(obj, p.sx, p.sy);
			lamp.soft_falloff = false;
			const bool moongate = Relight::is_moongate_shape(obj->get_shapenum());
			lamp.radius = moongate ? 72.0f : 48.0f;
			lamp.intensity = moongate ? 2.2f : 1.6f;
		}
		lamp_list.push_back(lamp);
	}
}

void glowing_items(Game_window& gwin, World_chunk& chunk, int limit) {
	chunk.walk_objects([&](Game_object* obj) {
		// Items with a light of 1 or more are left to light_sources, which takes just those, so no
		// item gets a lamp from both passes.
		if (obj->get_lift() >= limit || !Relight::is_glow_shape(obj->get_shapenum()) || obj->to_actor() ||
		    light_of(obj) >= 1 || gwin.roof_below(obj, limit)) {
			return;
		}
		const Placed p = place(gwin, obj);
		Relight::Lamp lamp;
		lamp.x = p.foot_x();
		lamp.y = p.foot_y();
		// An item with no height counts as one lift tall: on the ground it gets 4 * 1 + 10 = 14,
		// which center_on_frame then keeps as burial_z.
		lamp.z = static_cast<float>(4 * (p.lift + (p.e.zt != 0 ? p.e.zt : 1)) + 10);
		lamp.glow = true;
		const bool moongate = Relight::is_moongate_shape(obj->get_shapenum());
		lamp.radius = moongate ? 72.0f : 36.0f;
		lamp.intensity = moongate ? 2.2f : 1.5f;
		lamp.center_on_frame(obj, p.sx, p.sy);
		lamp_list.push_back(lamp);
	});
}

void carried_light(Game_window& gwin, Actor* const* party, int count, int limit, bool dungeon) {
	for (int i = 0; i < count; ++i) {
		const Actor* member = party[i];
		if (member->get_lift() >= limit || member->get_light_count() <= 0) {
			continue;
		}
		const Placed p = place(gwin, member);
		Relight::Lamp lamp;
		lamp.x = static_cast<float>(p.sx + 4 * p.lift - 2);
		lamp.y = static_cast<float>(p.sy + 4 * p.lift - 2);
		lamp.z = static_cast<float>(4 * (p.lift + std::max(p.e.zt, 4)));
		// Runs from 85 for a count of 1 to 130 for 4 or more.
		lamp.radius = static_cast<float>(15 * std::min(member->get_light_count(), 4) + 70);
		lamp.intensity = 0.8f;
		if (dungeon || covered(p.sx, p.sy)) {
			lamp.radius = 128;
			lamp.soft_falloff = true;
		}
		lamp_list.push_back(lamp);
	}
}

void windows(Game_window& gwin, World_chunk& chunk, int limit) {
	chunk.walk_objects([&](Game_object* obj) {
		if (obj->get_lift() >= limit || !Relight::is_window_shape(obj->get_shapenum())) {
			return;
		}
		const Placed p = place(gwin, obj);
		const int cx = p.sx + 4 * p.lift - 4 * p.e.xt;
		const int cy = p.sy + 4 * p.lift - 4 * p.e.yt;
		// The points just before and after the window, across its thin side.
		using Points = std::array<std::array<int, 2>, 2>;
		const Points points = p.e.xt < p.e.yt ? Points{{{cx - 10, cy}, {cx + 10, cy}}} : Points{{{cx, cy - 10}, {cx, cy + 10}}};
		for (const auto& pt : points) {
			// The lift offset comes off again because roofs and rooms are looked up by screen
			// pixel, while the lamp itself stays at its ground point.
			const int ix = pt[0] - 4 * p.lift;
			const int iy = pt[1] - 4 * p.lift;
			if (!covered(ix, iy)) {
				continue;
			}
			Relight::Lamp lamp;
			lamp.x = static_cast<float>(pt[0]);
			lamp.y = static_cast<float>(pt[1]);
			lamp.z = static_cast<float>(2 * p.e.zt + 4 * p.lift);
			lamp.radius = 64;
			lamp.intensity = 0.8f;
			lamp.soft_falloff = true;
			lamp.window = true;
			lamp.inner_x = ix;
			lamp.inner_y = iy;
			lamp_list.push_back(lamp);
			// The first covered side wins, so a window gives at most one lamp, and none when
			// neither side is under a roof.
			break;
		}
	});
}

void glowing_equipment(Game_window& gwin, Actor* const* party, int count, int limit, bool dungeon) {
	for (int i = 0; i < count; ++i) {
		Actor* member = party[i];
		if (member->get_lift() >= limit) {
			continue;
		}
		int n = 0;
		for (int spot = 0; spot < Actor::num_spots; ++spot) {
			const Game_object* item = member->object_in_spot(spot);
			if (item && Relight::is_glow_shape(item->get_shapenum()) && light_of(item) <= 0) {
				++n;
			}
		}
		// However many glowing items a member wears, they share one lamp; the count only
		// strengthens it.
		if (n == 0 || gwin.roof_below(member, limit)) {
			continue;
		}
		const Placed p = place(gwin, member);
		Relight::Lamp lamp;
		if (const Shape_frame* frame = member->lookup_frame().frame) {
			lamp.x = static_cast<float>(p.sx) + 0.5f * static_cast<float>(frame->get_xright() - frame->get_xleft());
			lamp.y = static_cast<float>(p.sy) + 0.5f * static_cast<float>(frame->get_ybelow() - frame->get_yabove());
		} else {
			lamp.x = static_cast<float>(p.sx - 4);
			lamp.y = static_cast<float>(p.sy - 8);
		}
		lamp.z = 0;
		lamp.flat = true;
		lamp.glow = true;
		lamp.unconditional = true;
		lamp.radius = static_cast<float>(8 * std::min(n, 4) + 64);
		// One item gives 0.6, two give 0.85, and three or more reach the cap of 1.
		lamp.intensity = std::min(1.0f, 0.25f * static_cast<float>(n) + 0.35f);
		lamp.soft_falloff = dungeon || covered(p.sx, p.sy);
		lamp_list.push_back(lamp);
	}
}

void personal_light(Game_window& gwin, int limit) {
	// Either ambient light or a special light is enough to go on; with neither there is no
	// personal lamp.
	if (!gwin.is_ambient_light() && gwin.get_special_light() == 0) {
		return;
	}
	const Actor* who = gwin.get_camera_actor() ? gwin.get_camera_actor() : gwin.get_main_actor();
	if (!who || who->get_lift() >= limit) {
		return;
	}
	const Placed p = place(gwin, who);
	Relight::Lamp lamp;
	lamp.x = static_cast<float>(p.sx + 4 * p.lift - 2);
	lamp.y = static_cast<float>(p.sy + 4 * p.lift - 2);
	lamp.z = static_cast<float>(4 * (p.lift + 10));
	lamp.radius = 200;
	lamp.intensity = 0.7f;
	lamp.soft_falloff = true;
	lamp.white = true;
	lamp_list.push_back(lamp);
}
} // namespace

namespace Relight {
// Compares floats exactly and leaves out inner_x and inner_y, so windows differing only there are
// equal; the room search compares those points itself.
bool Lamp::operator==(const Lamp& o) const {
	return x == o.x && y == o.y && z == o.z && radius == o.radius && intensity == o.intensity &&
	       burial_z == o.burial_z && soft_falloff == o.soft_falloff && white == o.white && window == o.window &&
	       glow == o.glow && unconditional == o.unconditional && flat == o.flat;
}

void Lamp::center_on_frame(const Game_object* obj, int sx, int sy) {
	if (const Shape_frame* frame = obj->lookup_frame().frame) {
		x = static_cast<float>(sx) + 0.5f * static_cast<float>(frame->get_xright() - frame->get_xleft());
		y = static_cast<float>(sy) + 0.5f * static_cast<float>(frame->get_ybelow() - frame->get_yabove());
	} else {
		x = static_cast<float>(sx - 4);
		y = static_cast<float>(sy - 4);
	}
	// Set z before calling, and call once per lamp: a second call would overwrite burial_z with
	// the 0 stored here.
	burial_z = z;
	z = 0;
	flat = true;
}

std::vector<Lamp>& lamps() {
	return lamp_list;
}

void gather_lamps(const std::vector<World_chunk*>& chunks, int lift_limit) {
	// Cleared before the window check, so without a game window the list is empty rather than left
	// from an earlier frame.
	lamp_list.clear();
	Game_window* gwin = Game_window::get_instance();
	if (!gwin) {
		return;
	}
	const bool dungeon = gwin->get_dungeon_level() != 0;
	const bool under_roof = gwin->get_roof_lift() <= 30;
	Actor* party[9] = {};
	const int members = gwin->list_party_members(party, true);
	for (World_chunk* chunk : chunks) {
		light_sources(*gwin, *chunk, lift_limit, dungeon);
	}
	for (World_chunk* chunk : chunks) {
		glowing_items(*gwin, *chunk, lift_limit);
	}
	carried_light(*gwin, party, members, lift_limit, dungeon);
	// Window lamps are gathered only under a roof and outside dungeons; otherwise the room search
	// finds no window points.
	if (under_roof && !dungeon) {
		for (World_chunk* chunk : chunks) {
			windows(*gwin, *chunk, lift_limit);
		}
	}
	glowing_equipment(*gwin, party, members, lift_limit, dungeon);
	personal_light(*gwin, lift_limit);
}
} // namespace Relight

int light_source_weight(const Game_object* source, const Game_object* viewer, int light) {
	const Tile_pos s = source->footprint_center();
	const Tile_pos v = viewer->footprint_center();
	// Takes the shorter way round a world that wraps: a difference of c_num_tiles - 1 becomes -1.
	// One correction is enough for coordinates within the world.
	const auto fold = [](int d) {
		if (d > c_num_tiles / 2) {
			d -= c_num_tiles;
		} else if (d < 1 - c_num_tiles / 2) {
			d += c_num_tiles;
		}
		return d;
	};
	const int dx = fold(s.x - v.x);
	const int dy = fold(s.y - v.y);
	// Falls faster along y than x: 10 tiles across and 5 down give 75 - 20 - 15 = 40 times light.
	// It reaches 0 from 38 tiles along x alone or 25 along y, and the max keeps farther lights
	// from going negative.
	return std::max(0, 75 - 2 * std::abs(dx) - 3 * std::abs(dy)) * light;
}
