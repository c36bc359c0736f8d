/*
 * Paints the part of the world that a window rectangle shows, as a fixed sequence of layers over a
 * range of chunks that may wrap around the world's edge. paint_map works out the range and runs
 * the layers in turn: ground images, flat objects, standing objects, then the dungeon mask,
 * outlines and editing aids. Standing objects go through paint_object, which first paints what
 * they depend on. The pass number, raised once per paint, marks the objects already painted, and
 * skip_lift, set while a chunk's objects are walked, limits how high they may lie.
 */
#include "game/map_painter.h"

#include "actors/actor.h"
#include "game/gamewin.h"
#include "game/relight.h"
#include "imagewin/image_buffer8.h"
#include "imagewin/image_window8.h"
#include "objs/chunk_flats.h"
#include "objs/chunks.h"
#include "objs/game_object.h"
#include "shapes/palette.h"
#include "shapes/shape_library.h"
#include "shapes/shapeinf/shape_info.h"
#include "tools/cheat.h"
#include "world/world_map.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <vector>

namespace {
constexpr int c_chunk_pixels = c_tiles_per_chunk * c_tilesize;

// A dependency waiting to be painted, with what orders it among its
// object's others: lift, row, column, then shape, frame and quality.
struct Walk_entry {
	Tile_pos at;
	int shape;
	int frame;
	int quality;
	Game_object* obj;
	// Compares field by field, the earlier ones deciding: an entry at z 0, y 5, x 9 comes before
	// one at z 0, y 6, x 1.
	bool operator<(const Walk_entry& o) const {
		return std::tie(at.z, at.y, at.x, shape, frame, quality) <
		       std::tie(o.at.z, o.at.y, o.at.x, o.shape, o.frame, o.quality);
	}
};

// One list for the painter's whole walk, which paints on one thread.
std::vector<Walk_entry>& walk_list() {
	// Shrinking a vector keeps its memory, so later paints reuse what earlier ones allocated.
	static std::vector<Walk_entry> list;
	return list;
}

// The palette entry nearest to (63, 4, 4) on the 6-bit scale among the first
// 224: the colour of the map-edit chunk lines.
uint8_t red_highlight(const Game_window& gwin) {
	const Screen_palette* pal = const_cast<Game_window&>(gwin).get_pal();
	if (pal == nullptr) {
		return 0;
	}
	const uint8_t* rgb = pal->get_colours();
	// At least 1, as the scale divides below.
	const int scale = std::max(1, pal->get_max_val());
	int best = 0;
	long best_distance = -1;
	for (int i = 0; i < 224; i++) {
		// Components are brought to 0..63 before the target is subtracted: with a maximum of 255,
		// a red of 255 gives 63 - 63 = 0.
		const long r = rgb[3 * i] * 63 / scale - 63;
		const long g = rgb[3 * i + 1] * 63 / scale - 4;
		const long b = rgb[3 * i + 2] * 63 / scale - 4;
		const long d = r * r + g * g + b * b;
		// The strict comparison keeps the lowest index when two colours are equally near; -1
		// stands for no candidate yet.
		if (best_distance < 0 || d < best_distance) {
			best_distance = d;
			best = i;
		}
	}
	return static_cast<uint8_t>(best);
}

// Stepping a chunk range that may wrap around the world's edge.
int next_chunk(int c) {
	return (c + 1) % c_num_chunks;
}
} // namespace

void Map_painter::chunk_screen_pos(int cx, int cy, int& sx, int& sy) const {
	const auto axis = [](int c, int scroll, int offset) {
		// Distance in tiles from the view's left or top edge. With the scroll 10 tiles short of
		// the world's end, chunk 0 gives 10 - c_num_tiles, and adding the world's width makes it
		// 10, just right of the edge.
		int d = c * c_tiles_per_chunk - scroll;
		if (d < -c_num_tiles / 2) {
			d += c_num_tiles;
		}
		// The remainder keeps its sign, so a chunk that begins 5 tiles before the edge stays at -5
		// and gets a negative screen position.
		d %= c_num_tiles;
		return d * c_tilesize - offset;
	};
	sx = axis(cx, gwin.get_scrolltx(), gwin.get_scroll_offset_x());
	sy = axis(cy, gwin.get_scrollty(), gwin.get_scroll_offset_y());
}

int Map_painter::paint_map(int x, int y, int w, int h) {
	// A new number makes the mark on every object stale at once, with no need to walk them and
	// clear it.
	pass++;
	gwin.set_painted();
	World_map* map = gwin.get_map();
	const int stx = gwin.get_scrolltx();
	const int sty = gwin.get_scrollty();
	const int cx0 = ((stx + x / c_tilesize - 1) / c_tiles_per_chunk + c_num_chunks) % c_num_chunks;
	const int cy0 = ((sty + y / c_tilesize - 1) / c_tiles_per_chunk + c_num_chunks) % c_num_chunks;
	// The end is exclusive. 194 is one full turn of the 192 chunks plus 2, so the range takes in
	// the chunk that holds the tile 8 past the rectangle's edge and one more after it.
	const int cx1 = ((stx + (x + w + 6) / c_tilesize + 8) / c_tiles_per_chunk + 194) % c_num_chunks;
	const int cy1 = ((sty + (y + h + 6) / c_tilesize + 8) / c_tiles_per_chunk + 194) % c_num_chunks;
	// No lift is below 0, so the object layers would have nothing to paint; the terrain's tiles
	// are painted directly, and no relight scene is begun.
	if (gwin.get_skip_lift() == 0) {
		paint_flat_rows(cx0, cy0, cx1, cy1);
		return 10;
	}
	// Must come before the object layers, because stamp reports painted objects to the scene under
	// the same condition.
	if (Relight::lighting_active()) {
		Relight::begin_scene(x, y, w, h);
	}
	int light = 0;
	if (cy0 != cy1 && map != nullptr) {
		// The ground of all chunks is finished before the first flat object, or a neighbour's
		// ground image would cover an object that reaches over the chunk border.
		for (int cy = cy0; cy != cy1; cy = next_chunk(cy)) {
			for (int cx = cx0; cx != cx1; cx = next_chunk(cx)) {
				int sx;
				int sy;
				chunk_screen_pos(cx, cy, sx, sy);
				paint_chunk_flats_image(cx, cy, sx, sy);
			}
		}
		for (int cy = cy0; cy != cy1; cy = next_chunk(cy)) {
			for (int cx = cx0; cx != cx1; cx = next_chunk(cx)) {
				paint_chunk_flat_objects(cx, cy);
			}
		}
		// Drawn here, the lines and labels lie over the ground and flat objects but under the
		// standing ones.
		if (cheat.map_edit_mode) {
			for (int cy = cy0; cy != cy1; cy = next_chunk(cy)) {
				for (int cx = cx0; cx != cx1; cx = next_chunk(cx)) {
					paint_chunk_lines_and_label(cx, cy);
				}
			}
		}
		// Anti-diagonals: first those that start on the left column, going
		// down, then those that start on the bottom row, going right.
		const int stop_row = wrap_chunk(cy0 - 1);
		// For columns 10 to 12 and rows 5 to 6 this loop visits (10,5), then (10,6), (11,5); the
		// next one visits (11,6), (12,5), then (12,6). Each chunk so comes after its left and
		// upper neighbours in the range, and none comes twice.
		for (int r = cy0; r != cy1; r = next_chunk(r)) {
			for (int cx = cx0, cy = r; cx != cx1 && cy != stop_row; cx = next_chunk(cx), cy = wrap_chunk(cy - 1)) {
				light += paint_chunk_objects(cx, cy);
			}
		}
		const int last_row = wrap_chunk(cy1 - 1);
		// The test of cx0 against cx1 matters for an empty column range: c would start one past
		// the end and run around the whole world before meeting it.
		for (int c = next_chunk(cx0); c != cx1 && cx0 != cx1; c = next_chunk(c)) {
			for (int cx = c, cy = last_row; cx != cx1 && cy != stop_row; cx = next_chunk(cx), cy = wrap_chunk(cy - 1)) {
				light += paint_chunk_objects(cx, cy);
			}
		}
	}
	// Comes after the objects, so that it also covers those standing where the chunk has no
	// dungeon level.
	if (gwin.get_dungeon_level() >= gwin.get_roof_lift() && !cheat.map_edit_mode) {
		mask_outside_dungeon(cx0, cy0, cx1, cy1, gwin.in_cave() ? 73 : 0);
	}
	// The same limit as in paint_chunk_objects, so an object left out for its height gets no
	// outline either.
	const int limit = std::min(gwin.get_skip_lift(), gwin.get_roof_lift());
	for (const Game_object_weak& weak : cheat.selected) {
		// The selection holds weak references: one whose object is gone locks to null and is
		// passed over, as are objects inside an owner or in no chunk.
		const Game_object_shared obj = weak.lock();
		if (obj && obj->get_owner() == nullptr && obj->get_chunk() != nullptr && obj->get_lift() < limit) {
			obj->draw_outline(5);
		}
	}
	if (cheat.map_edit_mode) {
		if (cheat.tile_grid) {
			if (Image_window8* win = gwin.get_win()) {
				const Shape_library* library = Shape_library::get_instance();
				const uint8_t* table = library != nullptr ? library->get_xform(16) : nullptr;
				if (table != nullptr) {
					win->paint_tile_grid(table);
				}
			}
		}
		if (cheat.edit_mode == 4 && cy0 != cy1 && map != nullptr) {
			paint_edit_overlays(cx0, cy0, cx1, cy1);
		}
	}
	return light;
}

// Relies on its caller for a map: paint_map comes here only when there is one.
void Map_painter::paint_edit_overlays(int cx0, int cy0, int cx1, int cy1) {
	const Shape_library* library = Shape_library::get_instance();
	const uint8_t* table = library != nullptr ? library->get_xform(13) : nullptr;
	Image_window8* win = gwin.get_win();
	if (table == nullptr || win == nullptr) {
		return;
	}
	for (int cy = cy0; cy != cy1; cy = next_chunk(cy)) {
		for (int cx = cx0; cx != cx1; cx = next_chunk(cx)) {
			World_chunk* chunk = gwin.get_map()->get_chunk(cx, cy);
			if (chunk->get_mark()) {
				int sx;
				int sy;
				chunk_screen_pos(cx, cy, sx, sy);
				win->fill_translucent(0, c_chunk_pixels, c_chunk_pixels, sx, sy, table);
			}
		}
	}
}

void Map_painter::paint_chunk_lines_and_label(int cx, int cy) {
	Image_buffer8* buffer = current_paint_buffer();
	if (buffer == nullptr) {
		return;
	}
	int sx;
	int sy;
	chunk_screen_pos(cx, cy, sx, sy);
	const uint8_t red = red_highlight(gwin);
	// Only the top and left edges are drawn; the chunks below and to the right supply the other
	// two.
	buffer->fill8_rect(red, c_chunk_pixels, 1, sx, sy);
	buffer->fill8_rect(red, 1, c_chunk_pixels, sx, sy);
	if (Shape_library* library = Shape_library::get_instance()) {
		char label[32];
		const int terrain = gwin.get_map() != nullptr ? gwin.get_map()->get_pattern_number(cx, cy) : 0;
		// The longest text, two three-digit numbers and a full int, stays under 32 characters, and
		// snprintf would cut a longer one.
		std::snprintf(label, sizeof label, "(%d,%d)T%d", cx, cy, terrain);
		library->draw_font_text(2, label, sx + 2, sy + 2);
	}
}

void Map_painter::paint_flat_rows(int cx0, int cy0, int cx1, int cy1) {
	World_map* map = gwin.get_map();
	if (map == nullptr) {
		return;
	}
	// Pass 1 is done for the whole range before pass 2 begins, so what pass 2 paints across a
	// border is not covered by a neighbour's pass 1.
	for (int pass_number = 1; pass_number <= 2; pass_number++) {
		for (int cy = cy0; cy != cy1; cy = next_chunk(cy)) {
			for (int cx = cx0; cx != cx1; cx = next_chunk(cx)) {
				if (const Chunk_flats* flats = map->get_chunk(cx, cy)->get_terrain()) {
					flats->paint_tiles(cx, cy, pass_number);
				}
			}
		}
	}
	if (!cheat.map_edit_mode) {
		return;
	}
	for (int cy = cy0; cy != cy1; cy = next_chunk(cy)) {
		for (int cx = cx0; cx != cx1; cx = next_chunk(cx)) {
			paint_chunk_lines_and_label(cx, cy);
		}
	}
	if (cheat.tile_grid) {
		const Shape_library* library = Shape_library::get_instance();
		const uint8_t* table = library != nullptr ? library->get_xform(16) : nullptr;
		if (Image_window8* win = gwin.get_win(); win != nullptr && table != nullptr) {
			win->paint_tile_grid(table);
		}
	}
}

void Map_painter::paint_chunk_flats_image(int cx, int cy, int sx, int sy) {
	World_map* map = gwin.get_map();
	Image_buffer8* buffer = current_paint_buffer();
	if (map == nullptr || buffer == nullptr) {
		return;
	}
	Chunk_flats* flats = map->get_chunk(cx, cy)->get_terrain();
	if (flats == nullptr) {
		return;
	}
	// Marked at every paint, also when the kept image is found and get_image is not called.
	flats->mark_used();
	// The kept rendering is painted; a pattern is rendered only when it has
	// none (new, dropped from the ring, or its shapes read again).
	Image_buffer8* image = flats->peek_image() != nullptr ? flats->peek_image() : flats->get_image();
	if (image == nullptr) {
		return;
	}
	buffer->copy8(image->get_pixels(), image->get_width(), image->get_height(), sx, sy);
}

void Map_painter::mask_outside_dungeon(int cx0, int cy0, int cx1, int cy1, uint8_t colour) {
	World_map* map = gwin.get_map();
	Image_buffer8* buffer = current_paint_buffer();
	if (map == nullptr || buffer == nullptr) {
		return;
	}
	// Four pixels up and left for each level: at dungeon level 5 the mask moves by 20 pixels.
	const int shift = 4 * gwin.get_dungeon_level();
	for (int cy = cy0; cy != cy1; cy = next_chunk(cy)) {
		for (int cx = cx0; cx != cx1; cx = next_chunk(cx)) {
			const World_chunk* chunk = map->get_chunk(cx, cy);
			int sx;
			int sy;
			chunk_screen_pos(cx, cy, sx, sy);
			sx -= shift;
			sy -= shift;
			// Without tile levels no tile of the chunk belongs to the dungeon, so one rectangle
			// covers it.
			if (!chunk->has_tile_levels()) {
				buffer->fill8_rect(colour, c_chunk_pixels, c_chunk_pixels, sx, sy);
				continue;
			}
			for (int ty = 0; ty < c_tiles_per_chunk; ty++) {
				int tx = 0;
				while (tx < c_tiles_per_chunk) {
					if (chunk->get_tile_level(tx, ty) != 0) {
						tx++;
						continue;
					}
					// Neighbouring tiles at level 0 are joined into one fill: levels 0, 0, 3, 0
					// give a rectangle two tiles wide and another of one tile.
					const int start = tx;
					while (tx < c_tiles_per_chunk && chunk->get_tile_level(tx, ty) == 0) {
						tx++;
					}
					buffer->fill8_rect(colour, (tx - start) * c_tilesize, c_tilesize, sx + start * c_tilesize,
					                   sy + ty * c_tilesize);
				}
			}
		}
	}
}

void Map_painter::stamp(Game_object* obj) {
	if (Relight::lighting_active()) {
		Relight::note_painted_object(obj);
	}
}

void Map_painter::paint_chunk_flat_objects(int cx, int cy) {
	World_map* map = gwin.get_map();
	if (map == nullptr) {
		return;
	}
	World_chunk* chunk = map->get_chunk(cx, cy);
	World_chunk::Iteration_guard guard(*chunk);
	Game_object* first = chunk->get_first_object();
	Game_object* nonflat = chunk->get_first_nonflat();
	// Flat objects stand at the front of the chunk's list, up to the first nonflat one; if that is
	// the first object, there are none.
	if (first == nullptr || first == nonflat) {
		return;
	}
	Game_object* obj = first;
	// The test comes at the end because the list is circular: the walk starts at first and, in a
	// chunk with flat objects only, stops on returning to it.
	do {
		Game_object* following = obj->get_next();
		obj->paint();
		stamp(obj);
		obj = following;
	} while (obj != nullptr && obj != nonflat && obj != first);
}

int Map_painter::paint_chunk_objects(int cx, int cy) {
	World_map* map = gwin.get_map();
	if (map == nullptr) {
		return 0;
	}
	World_chunk* chunk = map->get_chunk(cx, cy);
	int light = 0;
	const Game_object* viewer = gwin.get_camera_actor() != nullptr ? gwin.get_camera_actor() : gwin.get_main_actor();
	if (viewer != nullptr) {
		// In a dungeon the light count comes from a separate list of sources. Without a viewer to
		// weigh them against, the chunk adds no light.
		const auto& sources = gwin.get_dungeon_level() != 0 ? chunk->get_lights_on_levels() : chunk->get_lights();
		for (const Game_object* source : sources) {
			const int intensity = source->get_info().get_object_light(source->get_framenum());
			if (intensity > 0) {
				light += light_source_weight(source, viewer, intensity);
			}
		}
	}
	// Kept in a member because paint_object applies it to dependencies too, which may lie in other
	// chunks. With a skip lift of 31 and a roof lift of 5, objects at lift 5 and above are left
	// out.
	skip_lift = std::min(gwin.get_skip_lift(), gwin.get_roof_lift());
	{
		World_chunk::Iteration_guard guard(*chunk);
		Game_object* first = chunk->get_first_object();
		Game_object* obj = chunk->get_first_nonflat();
		while (obj != nullptr) {
			Game_object* following = obj->get_next();
			// An object may already have been painted in this pass as the dependency of another
			// one.
			if (obj->get_render_seq() != pass && obj->get_lift() < skip_lift) {
				paint_object(obj);
			}
			if (following == first) {
				break;
			}
			obj = following;
		}
	}
	// Between chunk walks the limit is opened, so that paint_if_below_skip accepts lifts up to
	// 254.
	skip_lift = 255;
	return light;
}

void Map_painter::paint_object(Game_object* obj) {
	// Marked before the dependencies are followed, so that a circle ends: if A and B depend on
	// each other, B finds A marked and does not call back.
	obj->set_render_seq(pass);
	// The dependencies left to paint go in the order of their places and
	// looks, not in their set's order of addresses: addresses differ from
	// one build or allocator to the next, and two dependencies that overlap
	// with no order between them would then be painted either way round.
	// Each call sorts its own stretch at the end of one shared list.
	std::vector<Walk_entry>& walk = walk_list();
	const size_t begin = walk.size();
	for (Game_object* dep : obj->get_dependencies()) {
		if (dep != nullptr && dep->get_render_seq() != pass && dep->get_lift() < skip_lift) {
			walk.push_back(Walk_entry{dep->get_tile_pos(), dep->get_shapenum(), dep->get_framenum(),
			                          dep->get_quality(), dep});
		}
	}
	if (walk.size() - begin > 1) {
		std::sort(walk.begin() + static_cast<std::ptrdiff_t>(begin), walk.end());
	}
	// By index: the calls below add their own stretches after this one and
	// take them off again.
	const size_t end = walk.size();
	for (size_t i = begin; i < end; ++i) {
		Game_object* dep = walk[i].obj;
		// Asked again because an earlier dependency in this stretch may have painted this one as
		// its own.
		if (dep->get_render_seq() != pass) {
			paint_object(dep);
		}
	}
	walk.resize(begin);
	int sx = 0;
	int sy = 0;
	gwin.object_screen_pos(obj, sx, sy);
	Image_buffer8* buffer = current_paint_buffer();
	// The box is drawn in two parts, one before the object, which its pixels can cover, and one
	// after, which lies over it.
	if (bbox_colour != -1 && buffer != nullptr) {
		obj->get_info().paint_bbox(sx, sy, obj->get_framenum(), buffer, static_cast<unsigned char>(bbox_colour), 2);
	}
	obj->paint();
	stamp(obj);
	if (bbox_colour != -1 && buffer != nullptr) {
		obj->get_info().paint_bbox(sx, sy, obj->get_framenum(), buffer, static_cast<unsigned char>(bbox_colour), 1);
	}
}

void Map_painter::paint_if_below_skip(Game_object* obj) {
	if (obj->get_lift() < skip_lift) {
		paint_object(obj);
	}
}

void Map_painter::toggle_bounding_boxes() {
	static constexpr std::array<int, 9> colours{15, 0, 22, 38, 5, 64, 80, 94, -1};
	const auto* found = std::find(colours.begin(), colours.end(), bbox_colour);
	// From -1 the step runs off the end and returns to 15. A colour set from outside that is not
	// in the list is left unchanged.
	if (found != colours.end()) {
		++found;
		bbox_colour = found == colours.end() ? colours.front() : *found;
	}
	gwin.set_all_dirty();
}
