/*
 * Builds the byte planes that shadow and lamp work reads: for each pixel of an area larger than
 * the view, how high its surface is, which way it faces and whether a roof lies above it. A frame
 * starts with begin_scene, which sizes and clears the shared planes. Each painted object is then
 * stamped through note_painted_object, and gather_scene runs last, adding objects around the
 * painted rectangle, sloping the terrain and marking roofs. Both routes end in stamp_pixel, where
 * the context's mode decides what a pixel may overwrite.
 */
#include "game/relight.h"

#include "actors/actor.h"
#include "actors/held_item_overlay.h"
#include "game/gamewin.h"
#include "game/relight_gather.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "objs/chunks.h"
#include "shapes/rle_scanlines.h"
#include "shapes/shape_frame.h"
#include "shapes/shapeinf/shape_info.h"
#include "world/world_map.h"

#include <algorithm>
#include <cstring>

namespace {
Relight::Scene planes;
// Work buffers of the ramps and the roof erosion, kept between frames.
std::vector<uint16_t> runs;
// Steps from open floor in erode_roof_edges, -1 where not reached.
std::vector<int8_t> distances;
std::vector<int> queue;

void clear(std::vector<uint8_t>& plane) {
	std::fill(plane.begin(), plane.end(), uint8_t{0});
}

// The switches an object stamps with.
void set_switches(Relight::Stamp_context& ctx, Game_object* obj) {
	ctx.actor = obj->to_actor() != nullptr;
	ctx.flat = obj->get_info().get_barge_type() == 3;
	ctx.terrain = Relight::is_terrain_shape(obj->get_shapenum());
}

// A unit of lift is four pixels of height: lift 2 with a 3D height of 3 gives base 8 and top 20.
void set_heights(Relight::Stamp_context& ctx, Game_object* obj) {
	const int lift = obj->get_lift();
	ctx.base = 4 * lift;
	ctx.top = 4 * (lift + obj->get_info().get_3d_height());
}

void whole_area_clip(Relight::Stamp_context& ctx) {
	ctx.clip_x = planes.x0;
	ctx.clip_y = planes.y0;
	ctx.clip_w = planes.width;
	ctx.clip_h = planes.height;
}

// The remainder of a negative number is negative in C++, so m is added back: wrap_mod(-3, 10) is
// 7.
int wrap_mod(int v, int m) {
	return ((v % m) + m) % m;
}
} // namespace

namespace Relight {
Scene& scene() {
	return planes;
}

void set_lighting_area(int x0, int y0, int width, int height) {
	width = std::max(0, width);
	height = std::max(0, height);
	const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
	// Bytes are stored relative to the area's origin and width, so a change of either makes the
	// old contents meaningless and zeroes all eight planes. With the same area they are left
	// alone, and clearing is up to begin_scene.
	if (planes.heights.size() != size || planes.width != width || planes.x0 != x0 || planes.y0 != y0) {
		for (std::vector<uint8_t>* plane : {&planes.heights, &planes.faces, &planes.bases, &planes.actors,
		                                    &planes.terrain, &planes.ground_save, &planes.casters, &planes.roofs}) {
			plane->assign(size, 0);
		}
		planes.width = width;
		planes.x0 = x0;
		planes.y0 = y0;
	}
	planes.height = height;
	planes.x1 = x0 + width;
	planes.y1 = y0 + height;
}

void begin_scene(int x, int y, int w, int h) {
	Game_window* gwin = Game_window::get_instance();
	Image_window8* win = gwin ? gwin->get_win() : nullptr;
	const Image_buffer8* ib = win ? win->get_ib8() : nullptr;
	if (ib) {
		// 128 extra pixels on each side let objects just outside the buffer cast into it. With
		// offset 0 and width 320 the area runs from -128 to 448.
		set_lighting_area(-ib->get_offset_x() - 128, -ib->get_offset_y() - 128, ib->get_width() + 256,
		                  ib->get_height() + 256);
	} else if (gwin) {
		// A window that shows nothing: its game area, without a guard band.
		set_lighting_area(-128, -128, gwin->get_game_width() + 256, gwin->get_game_height() + 256);
	}
	// Two planes are left out: ground_save is read only where actors is set, and is written when
	// that happens, while casters is replaced whole in gather_scene.
	for (std::vector<uint8_t>* plane :
	     {&planes.heights, &planes.faces, &planes.bases, &planes.actors, &planes.terrain, &planes.roofs}) {
		clear(*plane);
	}
	planes.px0 = x;
	planes.px1 = x + w;
	planes.py0 = y;
	planes.py1 = y + h;
}

// Height moves a pixel up and left by equal amounts, so fx and fy are the heights at which this
// pixel would lie on the object's two visible sides. With the hotspot at (100, 100), base 0 and
// top 20, pixel (70, 70) gives 30 and 30, which is the top face at height 20; pixel (90, 70) gives
// 10 and 30, which is side 1 at height 10.
void stamp_pixel(const Stamp_context& ctx, int x, int y) {
	if (!planes.inside(x, y)) {
		return;
	}
	const int fx = ctx.hx + ctx.base - x;
	const int fy = ctx.hy + ctx.base - y;
	int face = 0;
	int h = ctx.top;
	if (fx < ctx.top || fy < ctx.top) {
		const int d = std::min(fx, fy);
		face = fx <= fy ? 1 : 2;
		if (ctx.flat) {
			face = 0;
		} else if (d <= ctx.base) {
			// At or below the base no side can be hit. An actor at least 6 high takes its base
			// height here, anything else its top.
			face = 0;
			h = ctx.actor && ctx.top - ctx.base >= 6 ? ctx.base : ctx.top;
		} else if (ctx.top - d >= 6) {
			h = d;
		} else {
			// Less than 6 below the top still counts as the top face.
			face = 0;
		}
	}
	const auto t = static_cast<uint8_t>(std::clamp(h, 0, 255));
	const size_t i = planes.index(x, y);
	switch (ctx.mode) {
	case 1:
		// Painted pixels keep what painting stamped. Elsewhere the highest object wins, and the
		// earlier one on a tie, so the order of the walk matters little.
		if ((x >= planes.px0 && x < planes.px1 && y >= planes.py0 && y < planes.py1) || t <= planes.heights[i]) {
			return;
		}
		break;
	case 2: {
		// Roofs raise only the casters, never the visible heights. The roofed mark goes on the
		// floor straight below, down and right by the height difference: height 60 over a
		// roof_base of 20 at (50, 50) marks (90, 90).
		planes.casters[i] = std::max(planes.casters[i], t);
		const int gx = x + (h - ctx.roof_base);
		const int gy = y + (h - ctx.roof_base);
		if (planes.inside(gx, gy)) {
			planes.roofs[planes.index(gx, gy)] = 1;
		}
		return;
	}
	default:
		break;
	}
	// Only the first actor on a pixel saves the height beneath; a second would save the first
	// actor's height as ground.
	if (ctx.actor && planes.actors[i] == 0) {
		planes.ground_save[i] = planes.heights[i];
	}
	planes.heights[i] = t;
	planes.faces[i] = static_cast<uint8_t>(face);
	planes.bases[i] = static_cast<uint8_t>(std::clamp(ctx.base, 0, 255));
	planes.actors[i] = ctx.actor ? 1 : 0;
	// 1 is terrain on top, 2 is terrain covered by something else, 0 is none. The ramps count
	// through both but lower only 1.
	planes.terrain[i] = ctx.terrain ? 1 : (planes.terrain[i] != 0 ? 2 : 0);
}

void stamp_frame(const Shape_frame* frame, const Stamp_context& ctx) {
	if (!frame || !frame->get_data()) {
		return;
	}
	const int cx0 = ctx.clip_x;
	const int cy0 = ctx.clip_y;
	const int cx1 = ctx.clip_x + ctx.clip_w;
	const int cy1 = ctx.clip_y + ctx.clip_h;
	if (!frame->is_rle()) {
		for (int y = std::max(ctx.hy - 8, cy0); y < std::min(ctx.hy, cy1); ++y) {
			for (int x = std::max(ctx.hx - 8, cx0); x < std::min(ctx.hx, cx1); ++x) {
				stamp_pixel(ctx, x, y);
			}
		}
		return;
	}
	Rle_scanlines::for_each_record(
	    frame->get_data(), ctx.hx + ctx.dx, ctx.hy + ctx.dy,
	    [&](int sx, int sy, int n, bool encoded, const uint8_t* body) {
		    if (sy >= cy0 && sy < cy1) {
			    for (int x = std::max(sx, cx0); x < std::min(sx + n, cx1); ++x) {
				    stamp_pixel(ctx, x, sy);
			    }
		    }
		    if (!encoded) {
			    return body + n;
		    }
		    // The empty callback is there only to walk the runs: the next record starts where they
		    // end, even for a clipped row.
		    return Rle_scanlines::for_each_run(body, sx, n, [](int, const uint8_t*, uint8_t, int) {});
	    });
}

void stamp_object_with(Game_object* obj, const Held_item_frame* overlay) {
	Game_window* gwin = Game_window::get_instance();
	if (!gwin || !obj) {
		return;
	}
	Stamp_context ctx;
	gwin->object_screen_pos(obj, ctx.hx, ctx.hy);
	if (const Image_buffer8* ib = current_paint_buffer()) {
		ctx.clip_x = ib->get_clip_x();
		ctx.clip_y = ib->get_clip_y();
		ctx.clip_w = ib->get_clip_w();
		ctx.clip_h = ib->get_clip_h();
	} else {
		ctx.clip_w = gwin->get_game_width();
		ctx.clip_h = gwin->get_game_height();
	}
	set_switches(ctx, obj);
	set_heights(ctx, obj);
	const Shape_frame* own = obj->lookup_frame().frame;
	// The offset moves only where the overlay's pixels land; its heights still come from the
	// actor's hotspot. The later stamp wins, so an item behind goes first and one in front goes
	// last.
	const bool with_overlay = ctx.actor && overlay && overlay->present && overlay->frame;
	Stamp_context over = ctx;
	if (with_overlay) {
		over.dx = overlay->x;
		over.dy = overlay->y;
	}
	if (with_overlay && overlay->behind) {
		stamp_frame(overlay->frame, over);
	}
	stamp_frame(own, ctx);
	if (with_overlay && !overlay->behind) {
		stamp_frame(overlay->frame, over);
	}
}

void stamp_object(Game_object* obj) {
	Held_item_frame overlay;
	const Actor* actor = obj ? obj->to_actor() : nullptr;
	const bool has_overlay = actor && compose_held_item_frame(actor, overlay);
	stamp_object_with(obj, has_overlay ? &overlay : nullptr);
}

void note_painted_object(Game_object* obj) {
	// gather_scene skips the same two kinds, so they are missing inside and outside the painted
	// rectangle alike.
	if (!lighting_active() || is_moongate_shape(obj->get_shapenum()) || obj->to_barge()) {
		return;
	}
	stamp_object(obj);
}

// Caps terrain height by the pixel's place in its diagonal run, counted from the lower right end.
// With base 0 and height 20, the fifth pixel in gets 4 and the 21st reaches the full 20. Rows go
// bottom up because each pixel needs the count of its lower right neighbour.
void ramp_terrain_heights() {
	const int w = planes.width;
	const int h = planes.height;
	runs.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
	for (int y = h - 1; y >= 0; --y) {
		for (int x = w - 1; x >= 0; --x) {
			const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
			if (planes.terrain[i] == 0) {
				continue;
			}
			const int below = x + 1 < w && y + 1 < h ? runs[i + static_cast<size_t>(w) + 1] : 0;
			const int r = 1 + below;
			runs[i] = static_cast<uint16_t>(std::min(r, 65535));
			if (planes.terrain[i] == 1) {
				const int ramp = std::max(0, r + planes.bases[i] - 1);
				planes.heights[i] = static_cast<uint8_t>(std::min<int>(planes.heights[i], ramp));
			}
		}
	}
}

// A breadth-first search from all unroofed floor at once, which takes the roof mark off floor
// within 10 steps of the open. Anything more than 8 above roof_height is no floor and blocks the
// spread, so walls keep the rooms behind them roofed.
void erode_roof_edges(int roof_height) {
	const int w = planes.width;
	const int h = planes.height;
	const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
	distances.assign(size, -1);
	queue.clear();
	auto is_floor = [&](size_t i) {
		// Under an actor the saved ground counts, or a person standing there would block like a
		// wall.
		const int height = planes.actors[i] ? planes.ground_save[i] : planes.heights[i];
		return height <= roof_height + 8;
	};
	for (size_t i = 0; i < size; ++i) {
		if (planes.roofs[i] == 0 && is_floor(i)) {
			distances[i] = 0;
			queue.push_back(static_cast<int>(i));
		}
	}
	for (size_t head = 0; head < queue.size(); ++head) {
		const int i = queue[head];
		const int d = distances[static_cast<size_t>(i)];
		if (d > 9) {
			continue;
		}
		const int x = i % w;
		const int y = i / w;
		const int neighbours[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
		for (const auto& n : neighbours) {
			if (n[0] < 0 || n[0] >= w || n[1] < 0 || n[1] >= h) {
				continue;
			}
			const size_t j = static_cast<size_t>(n[1]) * static_cast<size_t>(w) + static_cast<size_t>(n[0]);
			if (distances[j] != -1 || planes.roofs[j] == 0 || !is_floor(j)) {
				continue;
			}
			distances[j] = static_cast<int8_t>(d + 1);
			queue.push_back(static_cast<int>(j));
		}
	}
	for (size_t i = 0; i < size; ++i) {
		if (distances[i] >= 1 && distances[i] <= 10) {
			planes.roofs[i] = 0;
		}
	}
}

void gather_scene() {
	Game_window* gwin = Game_window::get_instance();
	World_map* map = gwin ? gwin->get_map() : nullptr;
	if (!map || planes.width == 0 || planes.height == 0) {
		return;
	}
	// Objects below this lift are stamped as scene; those at or above it count as roof.
	const int limit = std::min(gwin->get_roof_lift(), gwin->get_skip_lift());
	const std::vector<World_chunk*>& chunks = scene_chunks();

	Stamp_context ctx;
	ctx.mode = 1;
	whole_area_clip(ctx);
	for (World_chunk* chunk : chunks) {
		chunk->walk_objects([&](Game_object* obj) {
			if (obj->get_lift() >= limit || is_moongate_shape(obj->get_shapenum()) || obj->to_barge()) {
				return;
			}
			gwin->object_screen_pos(obj, ctx.hx, ctx.hy);
			set_switches(ctx, obj);
			set_heights(ctx, obj);
			stamp_frame(obj->lookup_frame().frame, ctx);
		});
	}
	ramp_terrain_heights();
	// Copied after the ramps, so terrain casts by its slope, and before the roofs, which add to
	// the casters alone.
	planes.casters = planes.heights;

	planes.under_roof = gwin->get_roof_lift() <= 30;
	if (planes.under_roof) {
		const Actor* who = gwin->get_camera_actor() ? gwin->get_camera_actor() : gwin->get_main_actor();
		if (who) {
			const int a = who->get_lift();
			// Floors are 5 lifts apart. Lift 7 is between floors and takes the upper one, height
			// 40, if lift 10 is below the limit, otherwise 20.
			const int f = 5 * (a / 5);
			planes.roof_height = a % 5 != 0 && f + 5 < limit ? 4 * (f + 5) : 4 * f;
		} else {
			planes.roof_height = 0;
		}
		Stamp_context roof;
		roof.mode = 2;
		roof.roof_base = planes.roof_height;
		whole_area_clip(roof);
		for (World_chunk* chunk : chunks) {
			chunk->walk_objects([&](Game_object* obj) {
				if (obj->get_lift() < limit || obj->to_barge()) {
					return;
				}
				gwin->object_screen_pos(obj, roof.hx, roof.hy);
				set_heights(roof, obj);
				stamp_frame(obj->lookup_frame().frame, roof);
			});
		}
		// Needs every roof stamped first, since unroofed floor is where the erosion starts.
		erode_roof_edges(planes.roof_height);
	}
	gather_lamps(chunks, limit);
}

// Every call refills and returns the same list, so a reference from an earlier call sees the new
// contents.
const std::vector<World_chunk*>& scene_chunks() {
	// Kept from frame to frame: a lit frame allocates nothing.
	static std::vector<World_chunk*> chunks;
	chunks.clear();
	Game_window* gwin = Game_window::get_instance();
	World_map* map = gwin ? gwin->get_map() : nullptr;
	if (!map) {
		return chunks;
	}
	// Division rounds towards zero, so a negative edge could start a tile late; the extra -1 makes
	// up for it.
	const int first_ty = wrap_mod(gwin->get_scrollty() + planes.y0 / 8 - 1, c_num_tiles);
	const int first_tx = wrap_mod(gwin->get_scrolltx() + planes.x0 / 8 - 1, c_num_tiles);
	// The spare chunks cover a start in mid-chunk and objects past the far edge that reach back
	// in. The cap keeps the wrapped walk from listing a chunk twice.
	const int rows = std::min((planes.y1 / 8 - planes.y0 / 8 + 11) / 16 + 2, c_num_chunks);
	const int cols = std::min((planes.x1 / 8 - planes.x0 / 8 + 11) / 16 + 2, c_num_chunks);
	const int cy0 = first_ty / c_tiles_per_chunk;
	const int cx0 = first_tx / c_tiles_per_chunk;
	chunks.reserve(static_cast<size_t>(rows) * static_cast<size_t>(cols));
	for (int r = 0; r < rows; ++r) {
		for (int c = 0; c < cols; ++c) {
			if (World_chunk* chunk = map->get_chunk((cx0 + c) % c_num_chunks, (cy0 + r) % c_num_chunks)) {
				chunks.push_back(chunk);
			}
		}
	}
	return chunks;
}
} // namespace Relight
